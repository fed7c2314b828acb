#include "overview/QVFavoriteButton.h"
