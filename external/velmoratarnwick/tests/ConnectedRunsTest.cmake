# Connected runs are tested directly, without the library around them.
target_link_libraries(velmoratarnwick_ConnectedRunsTest PRIVATE velmoratarnwick_segmenter)
