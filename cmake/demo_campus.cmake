# Initial cache for a build made for the demo campus (scripts/run --demo): every university host
# is a campus.test name that the demo's proxy serves on loopback. Use with
#   cmake -C cmake/demo_campus.cmake -DORVU_DEMO_CA_FILE=<demo CA certificate> ...
# FORCE: scripts/run --demo passes this file at every run, so a host added here later also
# replaces the value an older demo build cached.
set(IVELTA_BASE_URL "https://ivelta.campus.test" CACHE STRING "" FORCE)
set(ORVU_SSO_BASE_URL "https://sso.campus.test" CACHE STRING "" FORCE)
set(ORVU_MIS_BASE_URL "https://mis.campus.test" CACHE STRING "" FORCE)
set(ORVU_PORTAL_BASE_URL "https://portal.campus.test" CACHE STRING "" FORCE)
set(ORVU_MAIL_IMAP_HOST "imap.campus.test" CACHE STRING "" FORCE)
set(ORVU_MAIL_SMTP_HOST "smtp.campus.test" CACHE STRING "" FORCE)
set(ORVU_MAIL_WEB_BASE_URL "https://mail.campus.test" CACHE STRING "" FORCE)
set(SYNC_SERVICE_BASE_URL "https://api.campus.test" CACHE STRING "" FORCE)
set(UPDATE_BASE_URL "https://updates.campus.test/updates" CACHE STRING "" FORCE)
set(ORVU_UPDATE_SITE_HOST "updates.campus.test" CACHE STRING "" FORCE)
set(ORVU_REGISTRY_HOST "registry.campus.test" CACHE STRING "" FORCE)
set(ORVU_PUBLIC_WEBSITE_URL "https://www.campus.test" CACHE STRING "" FORCE)
set(PRIVACY_POLICY_URL "https://www.campus.test/privacy/" CACHE STRING "" FORCE)
set(DUODUO_WEB_BASE_URL "https://duoduo.campus.test" CACHE STRING "" FORCE)
set(DUODUO_PRIVACY_URL "https://duoduo.campus.test/privacy" CACHE STRING "" FORCE)
set(ORVU_IVELTA_COOKIE_DOMAIN "ivelta.campus.test" CACHE STRING "" FORCE)
set(ORVU_WEB_DOMAIN "campus.test" CACHE STRING "" FORCE)
set(ORVU_MIS_SERVICE_ID "campusmis000000000021" CACHE STRING "" FORCE)
set(ORVU_PORTAL_SERVICE_ID "campusportal00000020" CACHE STRING "" FORCE)
set(ORVU_MAIL_DOMAIN "stu.campus.test" CACHE STRING "" FORCE)
set(ORVU_STAFF_PHOTO_HOST "www.campus.test" CACHE STRING "" FORCE)
set(ORVU_GRADUATE_PHOTO_HOST "gs.campus.test" CACHE STRING "" FORCE)
# Its own secure-storage account and shared container, apart from a real installation's.
set(ORVU_SECURE_STORAGE_ACCOUNT "app.handsorvu.orvu.demo" CACHE STRING "" FORCE)
set(ORVU_APP_GROUP_ID "group.app.handsorvu.shared.demo" CACHE STRING "" FORCE)
set(ORVU_BUILD_TESTS ON CACHE BOOL "" FORCE)
set(ORVU_BUILD_BENCHMARKS OFF CACHE BOOL "" FORCE)
