#pragma once
// The recursive subtree every whole-subtree statement of the scan database
// starts from, written once.
//
// QV_SUBTREE_CTE(condition) is the common table expression subtree(id):
// the row bound to ?1, whatever its mark, and every row `i` whose parent
// is in it and that passes `condition`. Each row has one parent, so
// following parent links down from a row can only meet a row twice by
// coming back to the start row: a damaged file whose links form a loop.
// The recursion calls qv_damaged_loop() there, which fails the statement
// with QVScanStoreLoopMessage instead of letting it run forever (see
// QVScanStoreInstallFunctions).

#define QV_SUBTREE_CTE(condition)                                                                           \
    "subtree(id) AS (SELECT ?1 UNION ALL SELECT i.id FROM items i JOIN subtree s ON i.parent_id=s.id WHERE " \
    condition " AND CASE WHEN i.id=?1 THEN qv_damaged_loop() ELSE 1 END)"

// The subtree the reads follow: unmarked rows below the start.
#define QV_UNMARKED_SUBTREE_CTE QV_SUBTREE_CTE("i.is_deleted=0")
