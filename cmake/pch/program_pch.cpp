// The one source of nr_program_pch: the target exists so that the
// precompiled header the fuzz replayers and benchmarks share is built once
// (cmake/NrTargets.cmake).
