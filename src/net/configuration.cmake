target_sources(hlx_portable PRIVATE configuration.cpp)
