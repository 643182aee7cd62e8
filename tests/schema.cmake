# Every JSON line the tests see is checked against the schemas in schema/:
# the tests that run a program writing JSON lines keep them in a folder
# (tests/support/JsonSamples.h), emptied before they start, and
# json_schemas, run after them, validates each line and shows that lines
# made wrong on purpose fail. Listed after the topics it reads from.
set(json_samples ${PROJECT_BINARY_DIR}/tests/json-samples)
set(json_check ${CMAKE_CURRENT_SOURCE_DIR}/validate_json_lines.py)
# Debian's own interpreter, which python3-jsonschema serves.
set(json_python /usr/bin/python3)
add_test(NAME json_samples_clear COMMAND ${json_python} ${json_check} --clear ${json_samples})
set_tests_properties(json_samples_clear PROPERTIES FIXTURES_SETUP json_samples LABELS schema)
set(json_producers freeze_measure_test freeze_measure_verdict_test freeze_measure_watch_test shift_record_test
  plant_database_test)
foreach(producer ${json_producers})
  set_property(TEST ${producer} APPEND PROPERTY ENVIRONMENT "FREEZE_JSON_SAMPLES=${json_samples}")
  set_property(TEST ${producer} APPEND PROPERTY FIXTURES_REQUIRED json_samples)
endforeach()
add_test(NAME json_schemas COMMAND ${json_python} ${json_check} ${PROJECT_SOURCE_DIR}/schema ${json_samples})
set_tests_properties(json_schemas PROPERTIES
  DEPENDS "${json_producers}" FIXTURES_REQUIRED json_samples LABELS schema TIMEOUT 120)
