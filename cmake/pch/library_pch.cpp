// The one source of nr_library_pch: the target exists so that the
// precompiled header every library shares is built once (cmake/NrTargets.cmake).
