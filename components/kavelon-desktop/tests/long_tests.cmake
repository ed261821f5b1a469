# Read by ctest after the discovered tests: two real programs driven and
# read off their screens take longer than one window test.
set_tests_properties(
  TwoPrograms.FramesArriveByteForByteAndBothWindowsFinish
  TwoPrograms.TheReceiversFinishDuringTheTransferEndsTheSender
  PROPERTIES TIMEOUT 900)
