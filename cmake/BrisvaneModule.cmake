# brisvane_module(<folder> [LIBRARY <name>] [ONLY <files...>] [EXCEPT <files...>] DEPS <targets...>)
# Builds every .cpp of src/<folder> into the static library brisvane_<folder>
# (or LIBRARY). ONLY takes just the named files of the folder, EXCEPT leaves
# the named files out, so one folder can hold two libraries.
# A folder that has no sources yet becomes an interface library that only
# forwards its dependencies, so higher layers can link it already.
# Unity build: each library compiles its files in batches, one translation
# unit a batch, so Qt's headers are read once a batch instead of once a file
# (a library builds several times faster). Names at file scope must therefore
# differ between the files of one library, anonymous namespace or not.
option(BRISVANE_UNITY_BUILD "Compile each library's files in batches" ON)

function(brisvane_module folder)
  cmake_parse_arguments(ARG "" "LIBRARY" "DEPS;ONLY;EXCEPT" ${ARGN})
  if(ARG_ONLY)
    list(TRANSFORM ARG_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(e ${ARG_EXCEPT})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${e})
    endforeach()
  endif()
  set(target brisvane_${folder})
  if(ARG_LIBRARY)
    set(target ${ARG_LIBRARY})
  endif()
  set(has_cpp FALSE)
  foreach(s ${sources})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${BRISVANE_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brisvane_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# A QtTest executable registered with CTest. Every test links the shared fixtures.
function(brisvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE brisvane_test_support Qt6::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE BRISVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" BRISVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A test's class lives in its own file, which includes "<file>.moc". moc runs
  # here with only the project's folders on its include path: automatic moc
  # also gives it Qt's and the system's, and reading those headers took 2-3 s
  # of CPU a test for the same output.
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
  foreach(src ${ARG_SOURCES})
    get_filename_component(src ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    add_custom_command(OUTPUT ${moc_dir}/${stem}.moc
      COMMAND Qt6::moc -DQT_NO_KEYWORDS -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests
              ${src} -o ${moc_dir}/${stem}.moc
      DEPENDS ${src} Qt6::moc
      COMMENT "moc ${stem}.cpp" VERBATIM)
    target_sources(${name} PRIVATE ${moc_dir}/${stem}.moc)
  endforeach()
  target_include_directories(${name} PRIVATE ${moc_dir})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The sanitized build runs several times slower.
  if(CMAKE_BUILD_TYPE STREQUAL "Asan")
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "BRISVANE_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
