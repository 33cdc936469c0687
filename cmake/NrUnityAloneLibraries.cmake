# Library files that compile on their own, outside the unity batches
# (NR_UNITY_ALONE, cmake/NrTargets.cmake), as regular expressions over the
# path in the source tree. A library's new file that fails in its batch
# with "redefinition of", "conflicting declaration" or "call of overloaded
# ... is ambiguous", or that scripts/unity-check names, is added here (or
# renames its helper); files are not renamed across folders for it.
# First group: each defines a helper, constant or type under the name
# another file of its library defines in an anonymous namespace (most often
# the widgets' own Q() for QString), or meets a header the other cannot.
list(APPEND NR_UNITY_ALONE
    configurator/app/change_marks\\.cpp
    configurator/app/collect_grad_data_params\\.cpp
    configurator/app/config_dm\\.cpp
    configurator/app/sync_data\\.cpp
    configurator/app/ui/devices_page\\.cpp
    configurator/app/ui/forecourt_pages\\.cpp
    configurator/app/ui/fuel_inventory_frames\\.cpp
    configurator/app/ui/pa_config_form\\.cpp
    configurator/app/ui/station_lists_sheets\\.cpp
    configurator/app/ui/station_params_page\\.cpp
    configurator/app/ui/station_service_sheets\\.cpp
    configurator/app/ui/stella_frame\\.cpp
    core/base/runtime/transient_message\\.cpp
    core/base/system/random_source\\.cpp
    core/base/system/search_paths\\.cpp
    core/channels/tcp_channel\\.cpp
    core/checksums/crc32\\.cpp
    core/checksums/crc8\\.cpp
    core/checksums/md5\\.cpp
    core/containers/int_set\\.cpp
    core/containers/obj_map\\.cpp
    core/containers/str_map\\.cpp
    core/link/nw_link_frame\\.cpp
    core/office/modem_commands\\.cpp
    core/office/office_keys\\.cpp
    core/ui/message_dialogs\\.cpp
    core/values/byte_encoding\\.cpp
    core/values/json_encoder\\.cpp
    core/xml/xml_field_map\\.cpp
    data/archive/db_backup_maker\\.cpp
    data/archive/db_restore\\.cpp
    data/configinstall/fire_config_installer\\.cpp
    data/db/mem_table_copy\\.cpp
    data/db/station_upgrade_200_260\\.cpp
    data/db/station_upgrade_29_105\\.cpp
    data/db/station_upgrade_legacy\\.cpp
    data/modules/front_db\\.cpp
    data/modules/pt_store\\.cpp
    data/modules/warehouse_dbm\\.cpp
    data/report/report_engine\\.cpp
    data/report/report_templates\\.cpp
    data/shop/shop_pickers\\.cpp
    data/shop/ui/ware_catalog_form\\.cpp
    data/shop/ui/ware_op_form\\.cpp
    data/shop/ware_catalog_logic\\.cpp
    data/sqlite/sq_server\\.cpp
    devices/pumps/drivers/bachmann/bachmann_controller\\.cpp
    devices/pumps/drivers/bachmann/bachmann_packet\\.cpp
    devices/pumps/drivers/iskra/iskra_controller\\.cpp
    devices/pumps/drivers/iskra/iskra_point\\.cpp
    devices/pumps/drivers/kienzle/kienzle_er_controller\\.cpp
    devices/pumps/drivers/kienzle/kienzle_ts_controller\\.cpp
    devices/pumps/drivers/kienzle/simulator/kienzle_ts_simulator\\.cpp
    devices/pumps/drivers/logitron/logitron_line\\.cpp
    devices/pumps/drivers/logitron/puma_controller\\.cpp
    devices/pumps/drivers/lon/sb_lon_controller\\.cpp
    devices/pumps/drivers/lon/tokheim_lon_controller\\.cpp
    devices/pumps/drivers/nuovo_pignone/np_fcu_frame\\.cpp
    devices/pumps/drivers/nuovo_pignone/np_line\\.cpp
    devices/pumps/drivers/nuovo_pignone/np_shared\\.cpp
    devices/pumps/drivers/tokheim/tokheim_premier\\.cpp
    devices/pumps/fueling_point\\.cpp
    devices/serial/vexa_thread\\.cpp
    devices/station/fiscal/ecr_worker_ops\\.cpp
    devices/station/fiscal/ui/print_check_form\\.cpp
    devices/station/prices/stella\\.cpp
    devices/station/tanks/pa_device_server\\.cpp
    devices/terminals/bank/dnb_bridge\\.cpp
    devices/terminals/bank/http_client\\.cpp
    devices/terminals/bank/pcx_client\\.cpp
    devices/terminals/bank/pilot_debit\\.cpp
    devices/terminals/bank/pilot_refund\\.cpp
    devices/terminals/bank/pilot_term\\.cpp
    devices/terminals/base/term_callback_client\\.cpp
    devices/terminals/maker/nr_term\\.cpp
    drivers/proccard/proccard_prices_form\\.cpp
    platform/rtl/variant_convert\\.cpp
    station/cards/card_worker_purses\\.cpp
    station/cards/card_worker_queries\\.cpp
    station/cards/card_worker_service\\.cpp
    station/data/accounts\\.cpp
    station/data/credit_account\\.cpp
    station/depot/supply_act\\.cpp
    station/depot/tank_trucks\\.cpp
    station/evview/detailed_report_layout\\.cpp
    station/evview/ev_module\\.cpp
    station/evview/fuel_sale_report\\.cpp
    station/evview/period_report_rows\\.cpp
    station/link/link_server\\.cpp
    station/shop/fuel_sell_journal\\.cpp
    station/shop/return_receipts\\.cpp
    station/shop/shop_card_steps\\.cpp
    station/shop/shop_sale_finisher\\.cpp
    station/shop/shop_state_handlers\\.cpp
    station/shop/shop_statement_account\\.cpp
    station/shop/ui/sell_journal_forms\\.cpp
    station/shop/ui/ware_sell_form\\.cpp
    station/shop/ware_entry\\.cpp
    station/evview/ui/analyser_params_form\\.cpp
    station/cards/ui/card_input_forms\\.cpp
    station/cards/ui/card_ops_forms\\.cpp
    station/cards/ui/card_payment_forms\\.cpp
    station/reports/ui/cash_report_form\\.cpp
    station/evview/ui/ev_report_windows\\.cpp
    station/logistics/ui/fuel_incoming_form\\.cpp
    station/logistics/ui/fuel_inventory_form\\.cpp
    station/depot/ui/fws_edit_form\\.cpp
    station/depot/ui/fws_forms\\.cpp
    station/pumppanel/ui/new_relay_form\\.cpp
    station/pumppanel/ui/pump_aux_dialogs\\.cpp
    station/depot/ui/rail_supply_form\\.cpp
    station/pumppanel/ui/tank_measuring_form\\.cpp
    station/depot/ui/tank_truck_forms\\.cpp
    # Same name, other parameters: in one batch these would be overloads,
    # and a call could pick the other file's helper without a word.
    configurator/app/touch_settings\\.cpp
    configurator/app/ui/card_reader_test_dialog\\.cpp
    configurator/app/ui/pilot_config_form\\.cpp
    configurator/app/ui/sql_console_page\\.cpp
    core/channels/tapi_com_port\\.cpp
    core/values/json_scanner\\.cpp
    data/shop/ware_discounts\\.cpp
    data/sqlite/sq_remote_connection\\.cpp
    devices/pumps/drivers/azt2/azt2_controller\\.cpp
    devices/terminals/bank/pilot_emulator\\.cpp
    devices/terminals/maker/nr_term_library\\.cpp
    platform/os/serial_port\\.cpp
    station/logistics/fuel_inventory\\.cpp
    station/reports/ui/statistics_form\\.cpp
    # A using-directive at file scope would reach the files after it in a
    # batch, and widen their lookup.
    station/link/link_server\\.cpp
    station/pumppanel/ui/pump_aux_dialogs\\.cpp
    # Each defines a helper under a name another file of its library
    # defines too; they met in one batch when batches grew to 6000 lines.
    configurator/app/devices_page_logic\\.cpp
    configurator/app/ui/pump_test_dialog\\.cpp
    configurator/app/ui/restore_from_backup_form\\.cpp
    core/base/runtime/log\\.cpp
    core/base/system/install_folders\\.cpp
    core/containers/str_hash\\.cpp
    data/db/sql_builder\\.cpp
    data/firebird/ib_metadata\\.cpp
    devices/pumps/drivers/kienzle/kienzle_er_controller\\.cpp
    devices/pumps/drivers/nirt/nirt_mp_controller\\.cpp
    devices/pumps/drivers/shelf/shelf_controller\\.cpp
    devices/station/fiscal/ecr_operations\\.cpp
    devices/terminals/shared/discount\\.cpp
    platform/os/socket\\.cpp
    platform/ui/touch_layout\\.cpp
    station/app/small_windows\\.cpp
    station/cards/card_ops_terminal\\.cpp
    station/cards/host_callbacks\\.cpp
    station/depot/fws_waybill\\.cpp
    station/depot/rail_supply\\.cpp
    station/evview/event_analyser\\.cpp
    station/evview/event_detectors\\.cpp
    station/evview/mixed_report\\.cpp
    station/evview/mixed_report_layout\\.cpp
    station/shop/ware_sell_journal\\.cpp
    station/terminal/pt_screens\\.cpp
    station/evview/ui/event_viewer_forms\\.cpp
    station/pumppanel/ui/payment_type_display\\.cpp
    station/logistics/ui/tank_windows\\.cpp
    # Helpers under a sibling's name (or, with other parameters, an overload
    # of it) that met it when the batches were recut around the files that
    # no longer needed a unit of their own.
    core/office/exchange_files\\.cpp
    data/report/report_xml\\.cpp
    data/shop/shop_storage\\.cpp
    # A class of outside linkage built on a type of the anonymous namespace:
    # g++ takes it without a warning only in the file it was given to
    # compile (-Wsubobject-linkage), never in a file a batch includes.
    devices/terminals/base/nr_term_callback_client\\.cpp
    platform/db/sqlite_desk_connection\\.cpp
)
