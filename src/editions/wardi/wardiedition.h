#pragma once

// The hospital bed monitoring edition plugs its classes into the generic layers' registries: its
// export of the bed sensor. It uses the plain kit model and set-up controller.
void registerWardiEdition();
