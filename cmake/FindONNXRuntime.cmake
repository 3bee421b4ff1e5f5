# Finds ONNX Runtime: ONNXRUNTIME_ROOT (variable or environment), a system
# package, or the per-user cache that scripts/fetch-onnxruntime fills.
# Defines the imported target ONNXRuntime::ONNXRuntime.
set(_ort_hints)
if(ONNXRUNTIME_ROOT)
    list(APPEND _ort_hints ${ONNXRUNTIME_ROOT})
endif()
if(DEFINED ENV{ONNXRUNTIME_ROOT})
    list(APPEND _ort_hints $ENV{ONNXRUNTIME_ROOT})
endif()
if(DEFINED ENV{SKIVO_CACHE})
    set(_ort_cache $ENV{SKIVO_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_ort_cache $ENV{XDG_CACHE_HOME}/skivo)
else()
    set(_ort_cache $ENV{HOME}/.cache/skivo)
endif()
file(GLOB _ort_cached LIST_DIRECTORIES true "${_ort_cache}/onnxruntime-*")
list(SORT _ort_cached ORDER DESCENDING)
list(APPEND _ort_hints ${_ort_cached})

find_path(ONNXRUNTIME_INCLUDE_DIR onnxruntime_cxx_api.h
    HINTS ${_ort_hints} PATH_SUFFIXES include include/onnxruntime)
find_library(ONNXRUNTIME_LIBRARY onnxruntime HINTS ${_ort_hints} PATH_SUFFIXES lib lib64)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(ONNXRuntime REQUIRED_VARS ONNXRUNTIME_LIBRARY ONNXRUNTIME_INCLUDE_DIR)

if(ONNXRuntime_FOUND AND NOT TARGET ONNXRuntime::ONNXRuntime)
    add_library(ONNXRuntime::ONNXRuntime SHARED IMPORTED)
    set_target_properties(ONNXRuntime::ONNXRuntime PROPERTIES
        IMPORTED_LOCATION "${ONNXRUNTIME_LIBRARY}"
        IMPORTED_NO_SONAME FALSE
        INTERFACE_INCLUDE_DIRECTORIES "${ONNXRUNTIME_INCLUDE_DIR}")
    get_filename_component(ONNXRUNTIME_LIBRARY_DIR "${ONNXRUNTIME_LIBRARY}" DIRECTORY)
endif()
