korvan_add_bench(bench_export korvan_export)
# The export settings of the tests, so the benchmark measures the same files.
target_include_directories(bench_export PRIVATE ${CMAKE_SOURCE_DIR}/tests/export)
