#include "platform/QVStorageDevice.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// The first character of a sysfs attribute, or 0 when it cannot be read.
char firstCharacterOf(const std::string &path)
{
    std::ifstream file(path);
    char value = 0;
    return file.get(value) ? value : 0;
}

// The bus the disk at `block` (a sysfs block folder) hangs on.
std::string busOf(const std::string &block)
{
    std::error_code error;
    const std::filesystem::path bus = std::filesystem::read_symlink(block + "/device/subsystem", error);
    return error ? std::string() : bus.filename().string();
}

bool isParavirtualBus(const std::string &bus)
{
    return bus == "virtio" || bus == "xen" || bus == "xen-backend";
}

} // namespace

bool QVStorageDevice::isRotational(uint64_t device)
{
    std::string block = "/sys/dev/block/" + std::to_string(device >> 32) + ":"
        + std::to_string(device & 0xffffffffu);
    char value = firstCharacterOf(block + "/queue/rotational");
    if (value == 0) {
        block += "/.."; // a partition: ask its disk
        value = firstCharacterOf(block + "/queue/rotational");
    }
    return value == '1' && !isParavirtualBus(busOf(block));
}
