# Writes the accessor list of AppLocalizations from the English catalogue: one
# X-macro line per key that code asks for by name.
#   BRISEL_L10N_PLAIN(name, key)   a fixed text
#   BRISEL_L10N_TEXT(name, key)    a template taking a text
#   BRISEL_L10N_COUNT(name, key)   a template taking a count
#   BRISEL_L10N_PLURAL(name, key)  a plural message taking a count
# Keys that callers only build at run time, and keys no view asks for, stay in
# the catalogues without an accessor. A key that is a C++ keyword gets a
# trailing underscore.

set(BRISEL_L10N_RUNTIME_ONLY
  action_start action_view action_mode action_proxy action_tun
  restoreStrategy_compatible restoreStrategy_override
  tonalSpotScheme fidelityScheme monochromeScheme neutralScheme vibrantScheme
  expressiveScheme contentScheme rainbowScheme fruitSaladScheme
  global direct
  requestsDesc connectionsDesc resourcesDesc logsDesc
  en ja ru zh_CN
  expand shrink min
  tab list
  restoreOtherWebDAVTip webDAVPlainHttpTip)

set(BRISEL_L10N_UNASKED
  accessControl accessControlAllowDesc accessControlDesc accessControlNotAllowDesc
  accessControlSettings allowBypass allowBypassDesc app appAccessControl authorized
  autoSetSystemDns batteryOptimizationDesc batteryOptimizationStatusTip blacklistMode
  cancelSelectAll clipboardExport clipboardImport color columns compatible country
  crashlytics crashlyticsTip create dataCollectionContent dataCollectionTip dnsHijacking
  entries exclude excludeDesc fontFamily ignoreBatteryOptimization init
  intelligentSelected internet ipv6InboundDesc loadTest loading locationPermission
  locationPermissionDeniedMessage locationPermissionDesc locationPermissionGuide
  locationPermissionRequired log mode noNetworkApp pleaseInputAdminPassword proxyPort
  rename restart routeAddress routeAddressDesc routeMode routeMode_bypassPrivate
  routeMode_config selected selectedCountTitle speedStatistics startVpn stopVpn
  systemApp tapToAuthorize time timeout toggle turnOff turnOn update view
  vpnConfigChangeDetected vpnTip whitelistMode)

set(BRISEL_L10N_COUNT_TEMPLATES secondsCount entriesCount hoursCount)
set(BRISEL_L10N_RESERVED auto delete)

function(brisel_l10n_write_accessor_list catalog output)
  file(READ "${catalog}" content)
  string(JSON count LENGTH "${content}")
  math(EXPR last "${count} - 1")
  get_filename_component(source_name "${catalog}" NAME)
  set(lines "// Generated from catalogs/${source_name}; do not edit.\n")
  foreach(i RANGE ${last})
    string(JSON key MEMBER "${content}" ${i})
    if(key IN_LIST BRISEL_L10N_RUNTIME_ONLY OR key IN_LIST BRISEL_L10N_UNASKED)
      continue()
    endif()
    set(name "${key}")
    if(key IN_LIST BRISEL_L10N_RESERVED)
      set(name "${key}_")
    endif()
    string(JSON type TYPE "${content}" "${key}")
    if(type STREQUAL "STRING")
      set(macro PLAIN)
    else()
      string(JSON kind MEMBER "${content}" "${key}" 0)
      if(kind STREQUAL "plural")
        set(macro PLURAL)
      elseif(key IN_LIST BRISEL_L10N_COUNT_TEMPLATES)
        set(macro COUNT)
      else()
        set(macro TEXT)
      endif()
    endif()
    string(APPEND lines "BRISEL_L10N_${macro}(${name}, ${key})\n")
  endforeach()
  file(CONFIGURE OUTPUT "${output}" CONTENT "${lines}" @ONLY)
endfunction()
