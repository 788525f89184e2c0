# pixloom_font_from(SOURCE): the glyph table (target pixloom_font) copied
# from a desktop build's generator, for the builds that cannot run it
# themselves (the page's and the Windows one).
function(pixloom_font_from source)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "The desktop build's glyph table ${source} is missing: build its pixloom_font first")
  endif()
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/generated/font8x16.inc"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${CMAKE_BINARY_DIR}/generated/font8x16.inc"
    DEPENDS "${source}")
  add_custom_target(pixloom_font DEPENDS "${CMAKE_BINARY_DIR}/generated/font8x16.inc")
endfunction()
