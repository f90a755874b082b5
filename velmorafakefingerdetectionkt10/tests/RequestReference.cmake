# A score request on a pair with differing judged image and mask against the
# independent finger reference: through the exports of the loaded library and
# through the detector class, whose per-finger values it reads.
vlm_add_test(velmorafakefingerdetectionkt10_RequestReferenceMtTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/RequestReference.cpp
  LIBS zulivedetection fd_reference vlm_synthetic ${CMAKE_DL_LIBS} THREADS)
add_dependencies(velmorafakefingerdetectionkt10_RequestReferenceMtTest VelmoraFakeFingerDetectionKT10 velmoratarnwick)
target_compile_definitions(velmorafakefingerdetectionkt10_RequestReferenceMtTest PRIVATE
  FD_KT10_LIBRARY="$<TARGET_FILE:VelmoraFakeFingerDetectionKT10>"
  TWK_FOLDER="$<TARGET_FILE_DIR:velmoratarnwick>")
