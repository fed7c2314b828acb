#include "app/QVScanMarker.h"

#include "engine/store/QVScanHistoryFiles.h"
#include "platform/QVDispatch.h"

QVScanMarker::QVScanMarker() : requests_(std::make_shared<Requests>()) {}

void QVScanMarker::request(bool present)
{
    {
        std::lock_guard lock(requests_->queue);
        requests_->pending.push_back(present);
    }
    QVDispatchUtility([requests = requests_] { applyRequests(*requests); });
}

void QVScanMarker::apply()
{
    applyRequests(*requests_);
}

// One caller at a time works through the requests, so a request carried
// out late (its task waited in the pool) can never undo a later one.
void QVScanMarker::applyRequests(Requests &requests)
{
    std::lock_guard working(requests.working);
    for (;;) {
        bool present = false;
        {
            std::lock_guard lock(requests.queue);
            if (requests.pending.empty())
                return;
            present = requests.pending.front();
            requests.pending.pop_front();
        }
        if (present)
            QVScanHistoryFiles::writeScanMarker();
        else
            QVScanHistoryFiles::removeScanMarker();
    }
}
