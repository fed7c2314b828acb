#pragma once
// Gives the pages the allocator holds but no longer uses back to the
// system. A walk's read-ahead leaves its finished listings' memory spread
// over the allocator's per-thread heaps; once the walk is over, that memory
// would otherwise stay with the process for as long as the scan is shown.

void QVReturnFreeMemory();
