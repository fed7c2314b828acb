#include "overview/QVActionMenuButton.h"
