# The finger finder is called directly, without the library around it.
target_link_libraries(velmoratarnwick_FingerSegmenterTest PRIVATE velmoratarnwick_segmenter)
