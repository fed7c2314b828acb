#pragma once
// Open pop-up menus in the accessibility tree. Qt gives the application's
// accessible node its windows as children but leaves pop-ups out: a menu of
// the menu bar is still reached through its bar, while a menu popped up
// from a button or a row (Tools, a row's actions) hangs under nothing, and
// a screen reader or a test walking the tree over the accessibility bus
// never meets it. Once installed, the application's node lists, after its
// windows, every open pop-up menu that no menu bar or menu holds.

// Installs the application node that does so; call before the application
// object is made, as the node is made once, on first use.
void QVInstallAccessiblePopupMenus();
