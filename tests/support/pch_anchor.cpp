// The one source of a target that only makes a precompiled header for others (nuvrel_test_pch).
