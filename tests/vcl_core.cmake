# The class library's non-visual core: components, streams, threads, property
# tables and stored form descriptions, from the vcl library the station runs.
freeze_test(vcl_thread_test SOURCES vcl_thread_test.cpp LIBS vcl LABELS vcl threads)
freeze_test(vcl_stream_test SOURCES vcl_stream_test.cpp LIBS vcl LABELS vcl)
freeze_test(vcl_formio_test SOURCES vcl_formio_test.cpp LIBS vcl LABELS vcl)
# The start-up helpers' thread priorities and waits; StartupTask is private to the library.
freeze_test(vcl_startup_task_test SOURCES vcl_startup_task_test.cpp LIBS vcl LABELS vcl threads)
target_link_libraries(vcl_startup_task_test PRIVATE vcl_private_headers)
