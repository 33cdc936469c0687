// The one source of nr_qt_library_pch: the target exists so that the
// precompiled header the Qt libraries share is built once (cmake/NrTargets.cmake).
