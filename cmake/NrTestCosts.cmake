# What the slowest test executables take, in seconds, on two busy cores (a
# cold two-core run of the whole suite). A clean clone has no timings of
# its own runs, so CTest would start the tests in the order they were
# added and the longest ones late, leaving them to run alone at the end;
# with these it starts them first. A run with timings of its own uses
# those. Keep the list to the tests that take 20 s or more.
set(NR_TEST_COSTS
  forecourt_tests 129 station_data_tests 122 configurator_app_tests 110 station_app_tests 89
  configurator_ui_tests 73 data_tradedb_tests 67 data_db_tests 61 station_day 60 station_ui_tests 52
  data_firebird_tests 50 vimo_tests 49 terminals_maker_tests 46 warehouse_editors_tests 46
  station_evview_tests 45 warehouse_exchange_office_tests 42 core_channels_tests 38
  station_pumppanel_tests 36 devices_pumps_kienzle_tests 35 core_office_tests 33
  station_terminal_tests 32 station_reports_tests 29 warehouse_stock_tests 27 proccard_tests 27
  devices_pumps_tokheim_tests 24 terminals_mifare_tests 24 warehouse_shell_tests 24
  warehouse_stock_scales_tests 23 data_office_tests 22 warehouse_documents_tests 21
  warehouse_exchange_tests 21 warehouse_catalog_tests 20)
