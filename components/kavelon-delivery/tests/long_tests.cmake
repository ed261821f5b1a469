# Read by ctest after the discovered tests: an archive of 12 GiB that three
# archive tools then read whole takes minutes on a busy machine.
set_tests_properties(
  WriteArchive.LargeMembersAroundTheLimitAndPastFourGiB
  PROPERTIES PROCESSORS 2 TIMEOUT 1200)
