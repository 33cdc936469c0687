// The one source of nr_qt_test_pch: the target exists so that the
// precompiled header the widget test executables share is built once
// (cmake/NrTargets.cmake).
