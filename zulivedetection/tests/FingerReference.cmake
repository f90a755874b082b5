# The independent finger reference: a static library of the tests.
file(GLOB _fd_reference_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reference/*.cpp)
if(_fd_reference_sources)
  add_library(fd_reference STATIC ${_fd_reference_sources})
  target_link_libraries(fd_reference PUBLIC imageprocessing zutools)
endif()
if(TARGET zulivedetection_CorrectionTablesPinTest)
  target_link_libraries(zulivedetection_CorrectionTablesPinTest PRIVATE fd_reference)
endif()
if(TARGET zulivedetection_ClassifierPinTest)
  # The reference reads the library's compiled-in layer weights.
  target_link_libraries(zulivedetection_ClassifierPinTest PRIVATE fd_reference zulivedetection)
endif()
