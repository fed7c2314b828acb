#include "support/QVRecordingOpener.h"
