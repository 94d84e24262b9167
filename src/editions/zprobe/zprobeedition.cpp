#include "zprobeedition.h"

void registerZProbeEdition() {}
