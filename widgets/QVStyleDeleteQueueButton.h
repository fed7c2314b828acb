#pragma once
// The red pill of the buttons that send files to the Delete Queue ("Add to
// Delete Queue"): white medium text on the desktop's red, 24 pixels high,
// rounded, without a bezel.

class QPushButton;

void QVStyleDeleteQueueButton(QPushButton *button);
