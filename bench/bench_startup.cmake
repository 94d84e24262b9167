korvan_add_bench(bench_startup korvan_edition_velor korvan_testsupport Qt5::Quick Qt5::QuickControls2 Qt5::Widgets)
# The program whose start is measured.
add_dependencies(bench_startup korvan)
target_compile_definitions(bench_startup PRIVATE KORVAN_PROGRAM="$<TARGET_FILE:korvan>")
