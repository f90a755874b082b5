# The binding loads the scanner library by its bare name; each test program
# finds the build-tree copy it is about through its own run path (DT_RPATH,
# which also serves loads made through a sanitizer's interceptor).
set(_fg_lib ${CMAKE_BINARY_DIR}/lib)
foreach(_fg_pair
    "framegrabber_BindingTest|${_fg_lib}"
    "framegrabber_ChannelTest|${_fg_lib}"
    "framegrabber_ChannelMtTest|${_fg_lib}"
    "framegrabber_PluginTest|${_fg_lib}"
    "framegrabber_PluginCaptureMtTest|${_fg_lib}"
    "framegrabber_PluginNoMemoryTest|${_fg_lib}"
    "framegrabber_CaptureOutOfMemoryTest|${_fg_lib}"
    "framegrabber_PluginNoLibraryTest|${CMAKE_CURRENT_BINARY_DIR}/no-library"
    "framegrabber_PluginNoSerialNumberTest|${_fg_lib}/orvex-no-serial"
    "framegrabber_BindingNoOptionalTest|${_fg_lib}/orvex-no-optional"
    "framegrabber_BindingNoSerialNumberTest|${_fg_lib}/orvex-no-serial"
    "framegrabber_BindingNoLibraryTest|${CMAKE_CURRENT_BINARY_DIR}/no-library")
  string(REPLACE "|" ";" _fg_pair "${_fg_pair}")
  list(GET _fg_pair 0 _fg_test)
  list(GET _fg_pair 1 _fg_dir)
  if(TARGET ${_fg_test})
    set_target_properties(${_fg_test} PROPERTIES BUILD_RPATH "${_fg_dir}")
    target_link_options(${_fg_test} PRIVATE -Wl,--disable-new-dtags)
    target_link_libraries(${_fg_test} PRIVATE ${CMAKE_DL_LIBS})
    add_dependencies(${_fg_test} VelmoraOrvexAPI VelmoraOrvexAPI_NoOptional VelmoraOrvexAPI_NoSerialNumber)
  endif()
endforeach()

# Test hosts of the plug-in load it by its build-tree path.
foreach(_fg_test framegrabber_PluginTest framegrabber_PluginCaptureMtTest framegrabber_PluginNoLibraryTest
                 framegrabber_PluginNoSerialNumberTest framegrabber_PluginNoMemoryTest
                 framegrabber_CaptureOutOfMemoryTest)
  target_compile_definitions(${_fg_test} PRIVATE VLM_PLUGIN_PATH="$<TARGET_FILE:VelmoraKT10>")
  add_dependencies(${_fg_test} VelmoraKT10)
endforeach()
target_link_libraries(framegrabber_PluginCaptureMtTest PRIVATE vlm_synthetic)
