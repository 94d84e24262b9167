#include "wardiedition.h"

#include "wardiexporter.h"

void registerWardiEdition()
{
    WardiExporter::registerWithExport();
}
