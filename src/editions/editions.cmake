# Each edition's own code, one library per edition above the layer it needs: it plugs its
# classes into the generic layers' registries (src/editions/<code name>/<code name>edition.h).
# korvan_editions registers them all (editions.h); the programs link it.
korvan_add_layer(korvan_edition_nemba DIR ${S}/editions/nemba DEPS korvan_control QT Core)
korvan_add_layer(korvan_edition_velor DIR ${S}/editions/velor DEPS korvan_gui QT Core Qml)
# The soldier filters' vector paths must round exactly as their scalar sums: no fused multiply-add.
set_source_files_properties(${S}/editions/velor/velorfilters.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
korvan_add_layer(korvan_edition_feldo DIR ${S}/editions/feldo DEPS korvan_gui QT Core Qml)
korvan_add_layer(korvan_edition_tempa DIR ${S}/editions/tempa DEPS korvan_processing QT Core)
# The device-testing edition sets up with the soldier edition's set-up controller.
korvan_add_layer(korvan_edition_zprobe DIR ${S}/editions/zprobe DEPS korvan_edition_velor QT Core)
korvan_add_layer(korvan_edition_wardi DIR ${S}/editions/wardi DEPS korvan_control QT Core)
korvan_add_layer(korvan_edition_pulsik DIR ${S}/editions/pulsik DEPS korvan_edition_velor QT Core Qml)
# The cardio edition's live stream publisher's MQTT client: Debian's libmosquitto.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)
target_link_libraries(korvan_edition_pulsik PRIVATE PkgConfig::MOSQUITTO)
korvan_add_layer(korvan_editions DIR ${S}/editions
  DEPS korvan_edition_nemba korvan_edition_velor korvan_edition_feldo korvan_edition_tempa
       korvan_edition_zprobe korvan_edition_wardi korvan_edition_pulsik QT Core)

# The editions that get a program; KORVAN_EDITION is the one named `korvan`.
set(KORVAN_EDITIONS NEMBA VELOR FELDO TEMPA zProbe WARDI PULSIK)
set(KORVAN_EDITION "VELOR" CACHE STRING "Edition of the korvan program (${KORVAN_EDITIONS})")
set_property(CACHE KORVAN_EDITION PROPERTY STRINGS ${KORVAN_EDITIONS})
if(NOT KORVAN_EDITION IN_LIST KORVAN_EDITIONS)
  message(FATAL_ERROR "KORVAN_EDITION=${KORVAN_EDITION} is none of: ${KORVAN_EDITIONS}")
endif()
option(KORVAN_ALL_EDITIONS "Also build korvan-<edition> for every other edition" ON)
