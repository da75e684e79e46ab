# The single-instance socket: the sender of a second start and the window's listener.
lumra_library(lumra_ipc SOURCES ipc.cpp sender_names.cpp DEPS SDL3::SDL3)
