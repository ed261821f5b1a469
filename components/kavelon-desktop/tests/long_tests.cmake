# Read by ctest after the discovered tests: two real programs, each with its
# X server, driven and read off their screens, hold twice the share of one
# window test.
set_tests_properties(
  TwoPrograms.FramesArriveByteForByteAndBothWindowsFinish
  TwoPrograms.TheReceiversFinishDuringTheTransferEndsTheSender
  PROPERTIES PROCESSORS 6 TIMEOUT 1200)
