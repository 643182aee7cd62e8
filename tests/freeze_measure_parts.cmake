# The parts behind freeze-measure's watch, -j and --report, linked as the
# tool links them.
freeze_test(freeze_measure_parts_test SOURCES freeze_measure_parts_test.cpp
  LIBS freeze-measure-parts
  LABELS measure threads)
