#include "wardiedition.h"

void registerWardiEdition() {}
