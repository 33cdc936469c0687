// The one source of nr_test_pch: the target exists so that the precompiled
// header every test executable shares is built once (cmake/NrTargets.cmake).
