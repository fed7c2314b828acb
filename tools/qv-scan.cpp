#include <cstdio>

int main()
{
    std::fprintf(stderr, "qv-scan: not built yet\n");
    return 2;
}
