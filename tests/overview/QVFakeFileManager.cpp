// The fake file manager is all in its header; this file gives it its meta-object.
#include "QVFakeFileManager.h"
