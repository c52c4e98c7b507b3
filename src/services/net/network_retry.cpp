/*
 * Builds the application's HTTP clients in layers: an HttpClient is given a BaseHttpClient made
 * with fixed limits of 12 seconds to connect and 15 idle.
 */
#include "services/net/network_retry.h"

namespace orvu {

HttpClientSettings appHttpClientSettings()
{
    HttpClientSettings settings;
    settings.connectionTimeout = std::chrono::seconds(12);
    settings.idleTimeout = std::chrono::seconds(15);
    return settings;
}

std::unique_ptr<BaseHttpClient> createAppBaseHttpClient()
{
    return std::make_unique<BaseHttpClient>(appHttpClientSettings());
}

std::unique_ptr<HttpClient> createAppHttpClient() { return std::make_unique<HttpClient>(createAppBaseHttpClient()); }

} // namespace orvu
