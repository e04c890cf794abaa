target_sources(hlx_portable PRIVATE http_client.cpp)
