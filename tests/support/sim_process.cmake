# The harness that runs orlenta-sim as a child of a test (sim_process.h). Included by
# whichever test folder needs it first; the path of the program is built in, so
# anything linking the harness also waits for the program to be built.
if(NOT TARGET orlenta_sim_process)
  add_library(orlenta_sim_process STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_process.cpp)
  target_include_directories(orlenta_sim_process PUBLIC ${PROJECT_SOURCE_DIR})
  # The control channel's replies are read as the simulator writes them.
  target_link_libraries(orlenta_sim_process PUBLIC orlenta_sim_core)
  target_compile_definitions(orlenta_sim_process PRIVATE ORLENTA_SIM_BINARY="$<TARGET_FILE:orlenta-sim>")
  add_dependencies(orlenta_sim_process orlenta-sim)
endif()
