# Everything that identifies Marlo towards hosts and installers, in one place. Read before
# project(), so plain settings only.
set(MARLO_PRODUCT_NAME "Marlo")
# The one version of the build. A new version gets a new release date (the package's
# changelog and the AppStream release entry carry both).
set(MARLO_VERSION "3.9.3")
set(MARLO_RELEASE_DATE "2026-12-21")
# Marlo's own code, as the package's copyright file and the AppStream data state it. No
# licence is published with the sources: the maker's choice belongs here (an SPDX name or
# LicenseRef-..., as AppStream wants, with a one-paragraph text).
set(MARLO_PROJECT_LICENSE "LicenseRef-proprietary")
set(MARLO_PROJECT_LICENSE_TEXT "All rights reserved by Fenwright. This package grants no licence to Marlo's own code.")
set(MARLO_COMPANY_NAME "Fenwright")
# A URI, as LV2's foaf:mbox and VST3's factory e-mail expect.
set(MARLO_COMPANY_EMAIL "mailto:support@fenwright.com")
# The package's maintainer, as Debian writes it.
set(MARLO_MAINTAINER "Fenwright <support@fenwright.com>")
set(MARLO_COMPANY_WEBSITE "https://fenwright.com")
set(MARLO_MANUFACTURER_CODE "Fnwr")
set(MARLO_PLUGIN_CODE "Mrlo")
set(MARLO_BUNDLE_ID "com.fenwright.marlo")
set(MARLO_LV2_URI "https://fenwright.com/plugins/marlo")
set(MARLO_VST3_CATEGORIES "Fx" "Restoration")
# The maker's web addresses: the update manifest and the pages the editor opens.
set(MARLO_UPDATE_MANIFEST_URL "https://downloads.fenwright.com/plugins/marlo/latest.json")
set(MARLO_DOWNLOADS_PAGE_URL "https://fenwright.com/marlo/downloads")
set(MARLO_CHANGELOG_PAGE_URL "https://fenwright.com/marlo/changelog")
set(MARLO_MANUAL_PAGE_URL "https://fenwright.com/marlo/manual")
set(MARLO_AUTHOR_PAGE_URL "https://fenwright.com/about")
set(MARLO_MAKER_PAGE_URL "https://fenwright.com")
