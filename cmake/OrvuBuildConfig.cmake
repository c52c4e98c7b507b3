# Build-time configuration: each value can be set with -D<KEY>=... when configuring.
set(IVELTA_BASE_URL "https://ivelta.orvu.edu" CACHE STRING "Learning site base URL")
set(ORVU_SSO_BASE_URL "https://sso.orvu.edu" CACHE STRING "Single sign-on base URL")
set(ORVU_MIS_BASE_URL "https://mis.orvu.edu" CACHE STRING "MIS base URL")
set(ORVU_PORTAL_BASE_URL "https://portal.orvu.edu" CACHE STRING "Portal base URL")
set(ORVU_MAIL_IMAP_HOST "imap.orvu.edu" CACHE STRING "IMAP host")
set(ORVU_MAIL_SMTP_HOST "smtp.orvu.edu" CACHE STRING "SMTP host")
set(ORVU_MAIL_WEB_BASE_URL "https://mail.orvu.edu" CACHE STRING "Webmail base URL")
set(SYNC_SERVICE_BASE_URL "https://api.handsorvu.app:6538" CACHE STRING "Makers' service base URL")
set(UPDATE_BASE_URL "https://handsorvu.app/updates" CACHE STRING "Update manifest folder")
set(ORVU_UPDATE_SITE_HOST "handsorvu.app" CACHE STRING "Host of the update site (manifest and downloads)")
set(ORVU_REGISTRY_HOST "registry.orvu.edu" CACHE STRING "Host of the registry office's public site (academic calendar documents)")
set(ORVU_STAFF_PHOTO_HOST "www.orvu.edu" CACHE STRING "Host of the staff site whose portraits sender badges may show")
set(ORVU_GRADUATE_PHOTO_HOST "gs.orvu.edu" CACHE STRING "Host of the graduate school's site whose portraits sender badges may show")
# Sender badges: the mail domains of each brand, as brand=domain,domain;brand=domain;...
# (a sender's domain or any subdomain of one matches). The brands themselves are fixed.
set(ORVU_MAIL_BRAND_DOMAINS
    "github=github.com;claude=anthropic.com,claude.ai;openai=openai.com;google=google.com,gmail.com;apple=apple.com,icloud.com;notion=notion.so,makenotion.com;figma=figma.com;zoom=zoom.us;dropbox=dropbox.com;discord=discord.com;stripe=stripe.com;vercel=vercel.com;cloudflare=cloudflare.com;atlassian=atlassian.com,atlassian.net;microsoft=microsoft.com,outlook.com;amazon=amazon.com,amazonaws.com;slack=slack.com"
    CACHE STRING "Mail domains of the brands sender badges know")
set(ORVU_BUILD_NUMBER "1" CACHE STRING "Build number of this release (integer, grows with every release)")
set(ORVU_PUBLIC_WEBSITE_URL "https://www.orvu.edu" CACHE STRING "The university's public website")
set(PRIVACY_POLICY_URL "https://handsorvu.app/privacy/" CACHE STRING "Privacy policy page")
set(DUODUO_WEB_BASE_URL "https://duoduo.handsorvu.app" CACHE STRING "Campus wall base URL")
set(DUODUO_PRIVACY_URL "https://duoduo.handsorvu.app/privacy" CACHE STRING "Campus wall privacy policy")
set(ORVU_IVELTA_COOKIE_DOMAIN "ivelta.orvu.edu" CACHE STRING "Cookie domain of the learning site")
set(ORVU_WEB_DOMAIN "orvu.edu" CACHE STRING "University web domain")
set(ORVU_MIS_SERVICE_ID "orvumis2024sso0000001" CACHE STRING "Single sign-on service identifier of the MIS")
set(ORVU_PORTAL_SERVICE_ID "orvuportal2024sso001" CACHE STRING "Single sign-on service identifier of the portal")
set(ORVU_MAIL_DOMAIN "stu.orvu.edu" CACHE STRING "Student mail domain: mail logins and student addresses (a subdomain of ORVU_WEB_DOMAIN; offices write from the web domain)")
# Build folders made before the student mail domain had its own default kept the web domain there,
# which makes every office look like a student; move them to the new default.
if(ORVU_MAIL_DOMAIN STREQUAL "orvu.edu" AND ORVU_WEB_DOMAIN STREQUAL "orvu.edu")
  set(ORVU_MAIL_DOMAIN "stu.orvu.edu" CACHE STRING "Student mail domain: mail logins and student addresses (a subdomain of ORVU_WEB_DOMAIN; offices write from the web domain)" FORCE)
  message(STATUS "ORVU_MAIL_DOMAIN was the web domain; it is now ${ORVU_MAIL_DOMAIN}")
endif()
set(ORVU_LEAVE_FORM_KEY "a7e0d4" CACHE STRING "Key of the portal's leave-application form")
set(ORVU_SECURE_STORAGE_ACCOUNT "app.handsorvu.orvu" CACHE STRING "Account name of the application's own secure-storage entries")
set(ORVU_APP_GROUP_ID "group.app.handsorvu.shared" CACHE STRING "Shared container id of the app and the widget")

set(ORVU_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(ORVU_BUILD_CONFIG_HEADER ${ORVU_GENERATED_DIR}/orvu_build_config.h)
configure_file(${CMAKE_SOURCE_DIR}/cmake/orvu_build_config.h.in ${ORVU_BUILD_CONFIG_HEADER} @ONLY)

# A build for the demo campus (scripts/run --demo) trusts the demo's own CA and reaches the campus
# host names through the demo's loopback proxy. Ordinary builds leave ORVU_DEMO_CA_FILE empty: then
# nothing of either is compiled in and only the system's CAs are trusted.
set(ORVU_DEMO_CA_FILE "" CACHE FILEPATH "PEM certificate of the demo campus CA (builds for the demo only)")
set(ORVU_DEMO_PROXY "127.0.0.1:47443" CACHE STRING "Loopback proxy of the demo campus (builds for the demo only)")
set(ORVU_DEMO_CA_PEM "")
set(ORVU_DEMO_PROXY_IN_BUILD "")
if(ORVU_DEMO_CA_FILE)
  file(READ ${ORVU_DEMO_CA_FILE} ORVU_DEMO_CA_PEM)
  string(REPLACE "\r" "" ORVU_DEMO_CA_PEM "${ORVU_DEMO_CA_PEM}")
  string(STRIP "${ORVU_DEMO_CA_PEM}" ORVU_DEMO_CA_PEM)
  # Exactly one PEM certificate: nothing else can reach the generated source.
  if(NOT ORVU_DEMO_CA_PEM MATCHES "^-----BEGIN CERTIFICATE-----\n[A-Za-z0-9+/=\n]+\n-----END CERTIFICATE-----$")
    message(FATAL_ERROR "ORVU_DEMO_CA_FILE must hold exactly one PEM certificate: ${ORVU_DEMO_CA_FILE}")
  endif()
  if(NOT ORVU_DEMO_PROXY MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+:[0-9]+$")
    message(FATAL_ERROR "ORVU_DEMO_PROXY must be a loopback address and port (127.x.y.z:port): ${ORVU_DEMO_PROXY}")
  endif()
  set(ORVU_DEMO_PROXY_IN_BUILD "${ORVU_DEMO_PROXY}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVU_DEMO_CA_FILE})
  message(STATUS "This build is for the demo campus: it trusts ${ORVU_DEMO_CA_FILE}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/orvu_demo_campus_config.h.in ${ORVU_GENERATED_DIR}/orvu_demo_campus_config.h @ONLY)
