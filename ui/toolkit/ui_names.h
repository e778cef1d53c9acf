// The names of the toolkit's attributes and operations, as programs pass
// them to ui_inquire, ui_modify, ui_free and ui_do_operation: every row
// of the kernel's attribute and operation registries as UI_<name>_Attr
// and UI_<name>_Op (a leading underscore of a name dropped), each
// operation with its arguments in the order it takes them. Written from
// the registries; tests/ui/toolkit/test_ui_names.cpp keeps it equal.
// A text attribute's name says which text its value is (char16_t wide,
// char narrow): a list that gives it the other kind does not compile.
#pragma once

#include <cstdint>

#include "ui/kernel/krn_modify.h"

// ---- Attributes ------------------------------------------------------------------------
inline constexpr krn_text_attr<char> UI_Bitmap_Attr{1};
inline constexpr krn_text_attr<char16_t> UI_Label_Attr{2};
inline constexpr int32_t UI_Visible_Attr = 3;
inline constexpr int32_t UI_Expanded_Attr = 4;
inline constexpr int32_t UI_Sensitive_Attr = 5;
inline constexpr int32_t UI_RowForegroundColors_Attr = 6;
inline constexpr krn_text_attr<char> UI_EntryFocus_Attr{7};
inline constexpr int32_t UI_RowBackgroundColors_Attr = 8;
inline constexpr int32_t UI_ColumnForegroundColors_Attr = 9;
inline constexpr int32_t UI_SelectionPolicy_Attr = 10;
inline constexpr int32_t UI_Rows_Attr = 11;
inline constexpr int32_t UI_Columns_Attr = 12;
inline constexpr int32_t UI_MaxLen_Attr = 13;
inline constexpr int32_t UI_Editable_Attr = 14;
inline constexpr krn_text_attr<char16_t> UI_Value_Attr{15};
inline constexpr int32_t UI_DialogStyle_Attr = 16;
inline constexpr int32_t UI_Cascade_Attr = 17;
inline constexpr int32_t UI_HorzCascadeOffset_Attr = 18;
inline constexpr int32_t UI_VertCascadeOffset_Attr = 19;
inline constexpr int32_t UI_Orientation_Attr = 20;
inline constexpr int32_t UI_X_Pos_Attr = 21;
inline constexpr int32_t UI_Y_Pos_Attr = 22;
inline constexpr int32_t UI_ItemActivateCommandID_Attr = 23;
inline constexpr int32_t UI_RelativePlacement_Attr = 24;
inline constexpr krn_text_attr<char16_t> UI_HelpText_Attr{25};
inline constexpr int32_t UI_HelpTimer_Attr = 26;
inline constexpr int32_t UI_HelpReset_Attr = 27;
inline constexpr int32_t UI_HelpType_Attr = 28;
inline constexpr krn_text_attr<char> UI_Focus_Attr{29};
inline constexpr int32_t UI_UserInput_Attr = 30;
inline constexpr int32_t UI_Set_Attr = 31;
inline constexpr int32_t UI_VisibleRows_Attr = 32;
inline constexpr krn_text_attr<char> UI_ItemVisible_Attr{33};
inline constexpr int32_t UI_Decorated_Attr = 34;
inline constexpr int32_t UI_StartLocation_Attr = 35;
inline constexpr int32_t UI_ButtonStyle_Attr = 36;
inline constexpr int32_t UI_ImageFG_Attr = 37;
inline constexpr int32_t UI_ImageBG_Attr = 38;
inline constexpr krn_text_attr<char, true> UI_Images_Attr{39};
inline constexpr int32_t UI_HighlightStyle_Attr = 40;
inline constexpr krn_text_attr<char16_t, true> UI_ItemHelpText_Attr{41};
inline constexpr int32_t UI_ModalOverride_Attr = 42;
inline constexpr int32_t UI_Mapped_Attr = 43;
inline constexpr krn_text_attr<char> UI_Selected_image_Attr{44};
inline constexpr krn_text_attr<char> UI_Unselected_image_Attr{45};
inline constexpr krn_text_attr<char> UI_Dont_care_image_Attr{46};
inline constexpr int32_t UI_TabStops_Attr = 47;
inline constexpr krn_text_attr<char16_t> UI_ColumnLabel_Attr{48};
inline constexpr int32_t UI_DefaultTab_Attr = 49;
inline constexpr int32_t UI_3State_Attr = 50;
inline constexpr int32_t UI_TrailTagList_Attr = 51;
inline constexpr int32_t UI_TreeRedraw_Attr = 52;
inline constexpr krn_text_attr<char> UI_TreeCurrentNode_Attr{53};
inline constexpr krn_text_attr<char> UI_TreeRootNode_Attr{54};
inline constexpr int32_t UI_TreeInitialNodeNum_Attr = 55;
inline constexpr int32_t UI_TreeIncNodeNum_Attr = 56;
inline constexpr int32_t UI_HorzOffset_Attr = 57;
inline constexpr int32_t UI_VertOffset_Attr = 58;
inline constexpr int32_t UI_AttachLeft_Attr = 59;
inline constexpr int32_t UI_AttachRight_Attr = 60;
inline constexpr int32_t UI_AttachTop_Attr = 61;
inline constexpr int32_t UI_AttachBottom_Attr = 62;
inline constexpr int32_t UI_Available_Attr = 63;
inline constexpr int32_t UI_MaxRows_Attr = 64;
inline constexpr int32_t UI_PopupType_Attr = 65;
inline constexpr int32_t UI_ColumnBackgroundColors_Attr = 66;
inline constexpr krn_text_attr<char, true> UI_Names_Attr{67};
inline constexpr krn_text_attr<char16_t, true> UI_Labels_Attr{68};
inline constexpr int32_t UI_Changed_Attr = 69;
inline constexpr int32_t UI_Width_Attr = 70;
inline constexpr int32_t UI_Height_Attr = 71;
inline constexpr krn_text_attr<char, true> UI_SelectedNames_Attr{72};
inline constexpr krn_text_attr<char, true> UI_SelectableNames_Attr{73};
inline constexpr krn_text_attr<char> UI_RevertFocus_Attr{74};
inline constexpr krn_text_attr<char> UI_RevertDialogFocus_Attr{75};
inline constexpr int32_t UI_StyleAware_Attr = 76;
inline constexpr krn_text_attr<char, true> UI_GroupNames_Attr{77};
inline constexpr int32_t UI_ResizeHorz_Attr = 78;
inline constexpr int32_t UI_ResizeVert_Attr = 79;
inline constexpr krn_text_attr<char16_t, true> UI_GroupLabels_Attr{80};
inline constexpr int32_t UI_HelpButton_Attr = 81;
inline constexpr int32_t UI_InitWidth_Attr = 82;
inline constexpr int32_t UI_InitHeight_Attr = 83;
inline constexpr int32_t UI_FullScreen_Attr = 84;
inline constexpr int32_t UI_ItemImageBG_Attr = 85;
inline constexpr int32_t UI_ItemImageFG_Attr = 86;
inline constexpr krn_text_attr<char, true> UI_ItemImage_Attr{87};
inline constexpr int32_t UI_ListType_Attr = 88;
inline constexpr krn_text_attr<char> UI_HelpTag_Attr{89};
inline constexpr krn_text_attr<char, true> UI_HelpNames_Attr{90};
inline constexpr krn_text_attr<char, true> UI_HelpPaths_Attr{91};
inline constexpr krn_text_attr<char> UI_PlaceHolderMenu_Attr{92};
inline constexpr int32_t UI_GridFixedRows_Attr = 93;
inline constexpr int32_t UI_GridFixedColumns_Attr = 94;
inline constexpr krn_text_attr<char, true> UI_ResourceHints_Attr{95};
inline constexpr int32_t UI_SystemTitleBar_Attr = 96;
inline constexpr int32_t UI_TreeBoxNodes_Attr = 97;
inline constexpr int32_t UI_TreeLinkStyle_Attr = 98;
inline constexpr int32_t UI_TreeChildIndent_Attr = 99;
inline constexpr int32_t UI_TreeChildOrder_Attr = 100;
inline constexpr int32_t UI_TreeIndicateChildren_Attr = 101;
inline constexpr krn_text_attr<char, true> UI_TreeColumnsNames_Attr{102};
inline constexpr krn_text_attr<char16_t, true> UI_TreeColumnsTitles_Attr{103};
inline constexpr int32_t UI_TreeColumnsWidths_Attr = 104;
inline constexpr int32_t UI_TreeColumnsJusts_Attr = 105;
inline constexpr int32_t UI_TreeAttributeWindow_Attr = 106;
inline constexpr int32_t UI_TreeInitialSashPercent_Attr = 107;
inline constexpr int32_t UI_TreeVerticalSBPosition_Attr = 108;
inline constexpr krn_text_attr<char, true> UI_TreeNodeTypeNames_Attr{109};
inline constexpr krn_text_attr<char16_t, true> UI_TreeNodeTypeHelpTexts_Attr{110};
inline constexpr krn_text_attr<char16_t, true> UI_TreeNodeTypePrefixs_Attr{111};
inline constexpr krn_text_attr<char16_t, true> UI_TreeNodeTypeAppends_Attr{112};
inline constexpr krn_text_attr<char> UI_ExtActivateCommand_Attr{113};
inline constexpr int32_t UI_ExtActivateCommandID_Attr = 114;
inline constexpr int32_t UI_Integer_Attr = 115;
inline constexpr int32_t UI_MinInteger_Attr = 116;
inline constexpr int32_t UI_MaxInteger_Attr = 117;
inline constexpr int32_t UI_IntegerBase_Attr = 118;
inline constexpr int32_t UI_Increment_Attr = 119;
inline constexpr int32_t UI_FastIncrement_Attr = 120;
inline constexpr int32_t UI_Rate_Attr = 121;
inline constexpr int32_t UI_Delay_Attr = 122;
inline constexpr int32_t UI_Wrap_Attr = 123;
inline constexpr int32_t UI_Alignment_Attr = 124;
inline constexpr int32_t UI_Length_Attr = 125;
inline constexpr int32_t UI_ProgressStyle_Attr = 126;
inline constexpr int32_t UI_Intervals_Attr = 127;
inline constexpr int32_t UI_Tracking_Attr = 128;
inline constexpr int32_t UI_FocusFollowsPointer_Attr = 129;
inline constexpr krn_text_attr<char, true> UI_GroupImages_Attr{130};
inline constexpr int32_t UI_DrawingWidth_Attr = 131;
inline constexpr int32_t UI_DrawingHeight_Attr = 132;
inline constexpr int32_t UI_FGColor_Attr = 133;
inline constexpr int32_t UI_BGColor_Attr = 134;
inline constexpr int32_t UI_LineStyle_Attr = 135;
inline constexpr int32_t UI_DrawingMode_Attr = 136;
inline constexpr int32_t UI_Redraw_Attr = 137;
inline constexpr int32_t UI_CursorPos_Attr = 138;
inline constexpr int32_t UI_RectangleList_Attr = 139;
inline constexpr krn_text_attr<char> UI_Component_Attr{140};
inline constexpr int32_t UI_ShowResizeMarks_Attr = 141;
inline constexpr int32_t UI_AcceptFirstMouse_Attr = 142;
inline constexpr int32_t UI_Banding_Attr = 143;
inline constexpr int32_t UI_Rectangle_Attr = 144;
inline constexpr int32_t UI_UseAttachments_Attr = 145;
inline constexpr int32_t UI_Shadow_Attr = 146;
inline constexpr int32_t UI_Virtual_Attr = 147;
inline constexpr int32_t UI_Maximized_Attr = 148;
inline constexpr int32_t UI_TopDecorDim_Attr = 149;
inline constexpr int32_t UI_BottomDecorDim_Attr = 150;
inline constexpr int32_t UI_LeftDecorDim_Attr = 151;
inline constexpr int32_t UI_RightDecorDim_Attr = 152;
inline constexpr int32_t UI_HelpX_Attr = 153;
inline constexpr int32_t UI_HelpY_Attr = 154;
inline constexpr krn_text_attr<char> UI_TrailName_Attr{155};
inline constexpr int32_t UI_DragType_Attr = 156;
inline constexpr int32_t UI_Parent_Attr = 157;
inline constexpr int32_t UI_BlockedInCB_Attr = 158;
inline constexpr int32_t UI_Associate_Attr = 159;
inline constexpr int32_t UI_Resizeable_Attr = 160;
inline constexpr int32_t UI_NakedWindow_Attr = 161;
inline constexpr int32_t UI_NakedWidth_Attr = 162;
inline constexpr int32_t UI_NakedHeight_Attr = 163;
inline constexpr krn_text_attr<char, true> UI_TreeNodeTypeExpandedImages_Attr{164};
inline constexpr krn_text_attr<char, true> UI_TreeNodeTypeCollapsedImages_Attr{165};
inline constexpr int32_t UI_QoreWindow_Attr = 166;
inline constexpr int32_t UI_MaximizeButton_Attr = 167;
inline constexpr int32_t UI_MinimizeButton_Attr = 168;
inline constexpr int32_t UI_Minimized_Attr = 169;
inline constexpr krn_text_attr<char16_t, true> UI_GroupHelpText_Attr{170};
inline constexpr krn_text_attr<char> UI_TreeDragNode_Attr{171};
inline constexpr krn_text_attr<char> UI_TreeDropNode_Attr{172};
inline constexpr int32_t UI_CheckVisible_Attr = 173;
inline constexpr int32_t UI_LastParent_Attr = 174;
inline constexpr krn_text_attr<char> UI_TreeExpColNode_Attr{175};
inline constexpr int32_t UI_NakedDisplay_Attr = 176;
inline constexpr int32_t UI_MixedValue_Attr = 177;
inline constexpr int32_t UI_TreeDragEnabled_Attr = 178;
inline constexpr int32_t UI_SystemFrame_Attr = 179;
inline constexpr int32_t UI_MenuSelection_Attr = 180;
inline constexpr int32_t UI_AutoFocus_Attr = 181;
inline constexpr int32_t UI_TokenStart_Attr = 182;
inline constexpr int32_t UI_TokenEnd_Attr = 183;
inline constexpr int32_t UI_UserResize_Attr = 184;
inline constexpr int32_t UI_ReplayDismissEvent_Attr = 185;
inline constexpr int32_t UI_SelAnchorPos_Attr = 186;
inline constexpr int32_t UI_Highlight_Attr = 187;
inline constexpr int32_t UI_WidthGroup_Attr = 188;
inline constexpr int32_t UI_HeightGroup_Attr = 189;
inline constexpr int32_t UI_LeftPos_Attr = 190;
inline constexpr int32_t UI_RightPos_Attr = 191;
inline constexpr int32_t UI_MinWidth_Attr = 192;
inline constexpr int32_t UI_MinHeight_Attr = 193;
inline constexpr int32_t UI_MinColumns_Attr = 194;
inline constexpr int32_t UI_MinRows_Attr = 195;
inline constexpr int32_t UI_SelectionVisible_Attr = 196;
inline constexpr int32_t UI_TopPos_Attr = 197;
inline constexpr int32_t UI_BottomPos_Attr = 198;
inline constexpr int32_t UI_HorzScroll_Attr = 199;
inline constexpr int32_t UI_VertScroll_Attr = 200;
inline constexpr int32_t UI_KeyboardInput_Attr = 201;
inline constexpr int32_t UI_KeyPressed_Attr = 202;
inline constexpr int32_t UI_TrailOutput_Attr = 203;
inline constexpr int32_t UI_AlwaysAvailable_Attr = 204;
inline constexpr int32_t UI_OverlayPlane_Attr = 205;
inline constexpr int32_t UI_KeyboardAutoScroll_Attr = 206;
inline constexpr krn_text_attr<char> UI_PopupMenu_Attr{207};
inline constexpr krn_text_attr<char, true> UI_MenuNames_Attr{208};
inline constexpr krn_text_attr<char16_t> UI_Accelerator_Attr{209};
inline constexpr int32_t UI_ForegroundColor_Attr = 210;
inline constexpr int32_t UI_BackgroundColor_Attr = 211;
inline constexpr int32_t UI_Collapsable_Attr = 212;
inline constexpr krn_text_attr<char> UI_RadioGroup_Attr{213};
inline constexpr int32_t UI_TopOffset_Attr = 214;
inline constexpr int32_t UI_BottomOffset_Attr = 215;
inline constexpr int32_t UI_LeftOffset_Attr = 216;
inline constexpr int32_t UI_RightOffset_Attr = 217;
inline constexpr int32_t UI_HorzPoint_Attr = 218;
inline constexpr int32_t UI_HorzMethod_Attr = 219;
inline constexpr int32_t UI_HorzPosition_Attr = 220;
inline constexpr krn_text_attr<char> UI_HorzDialog_Attr{221};
inline constexpr int32_t UI_HorzAtPoint_Attr = 222;
inline constexpr int32_t UI_HorzPosOffset_Attr = 223;
inline constexpr int32_t UI_VertPoint_Attr = 224;
inline constexpr int32_t UI_VertMethod_Attr = 225;
inline constexpr int32_t UI_VertPosition_Attr = 226;
inline constexpr krn_text_attr<char> UI_VertDialog_Attr{227};
inline constexpr int32_t UI_VertAtPoint_Attr = 228;
inline constexpr int32_t UI_VertPosOffset_Attr = 229;
inline constexpr int32_t UI_RememberPosition_Attr = 230;
inline constexpr int32_t UI_SelectByCell_Attr = 231;
inline constexpr krn_text_attr<char> UI_TreeCellSelNode_Attr{232};
inline constexpr krn_text_attr<char> UI_TreeCellSelCol_Attr{233};
inline constexpr krn_text_attr<char> UI_DefaultButton_Attr{234};
inline constexpr int32_t UI_ButtonAlignment_Attr = 235;
inline constexpr krn_text_attr<char16_t> UI_TreeCellInput_Attr{236};
inline constexpr krn_text_attr<char> UI_MenuActivateComp_Attr{237};
inline constexpr krn_text_attr<char> UI_SizingTemplate_Attr{238};
inline constexpr int32_t UI_SystemMenuButton_Attr = 239;
inline constexpr int32_t UI_HorzSize_Attr = 240;
inline constexpr int32_t UI_VertSize_Attr = 241;
inline constexpr krn_text_attr<char> UI_Cursor_Attr{242};
inline constexpr int32_t UI_GroupStates_Attr = 243;
inline constexpr int32_t UI_TitleBar_Attr = 244;
inline constexpr int32_t UI_Operation_Attr = 245;
inline constexpr int32_t UI_Action_Attr = 246;
inline constexpr int32_t UI_SizeToFit_Attr = 247;
inline constexpr int32_t UI_PageIntervals_Attr = 248;
inline constexpr int32_t UI_InChildResize_Attr = 249;
inline constexpr krn_text_attr<char> UI_String_Attr{250};
inline constexpr krn_text_attr<char16_t> UI_WideString_Attr{251};
inline constexpr int32_t UI_Double_Attr = 252;
inline constexpr int32_t UI_MinDouble_Attr = 253;
inline constexpr int32_t UI_MaxDouble_Attr = 254;
inline constexpr int32_t UI_Ordinal_Attr = 255;
inline constexpr int32_t UI_Numerator_Attr = 256;
inline constexpr int32_t UI_Denominator_Attr = 257;
inline constexpr int32_t UI_Relation_Attr = 258;
inline constexpr int32_t UI_InputType_Attr = 259;
inline constexpr int32_t UI_UserData_Attr = 260;
inline constexpr krn_text_attr<char> UI_ActivateCommand_Attr{261};
inline constexpr int32_t UI_ActivateCommandID_Attr = 262;
inline constexpr krn_text_attr<char> UI_FileName_Attr{263};
inline constexpr krn_text_attr<char> UI_ResName_Attr{264};
inline constexpr krn_text_attr<char> UI_Palette_Attr{265};
inline constexpr int32_t UI_PaletteID_Attr = 266;
inline constexpr int32_t UI_LastModifier_Attr = 267;
inline constexpr int32_t UI_AlwaysHasFocus_Attr = 268;
inline constexpr int32_t UI_Password_Attr = 269;
inline constexpr int32_t UI_ScrollBarPosition_Attr = 270;
inline constexpr int32_t UI_Digits_Attr = 271;
inline constexpr krn_text_attr<char> UI_SelectCommand_Attr{272};
inline constexpr int32_t UI_SelectCommandID_Attr = 273;
inline constexpr int32_t UI_AutoRaise_Attr = 274;
inline constexpr int32_t UI_TreeDisplayRoot_Attr = 275;
inline constexpr int32_t UI_CaretPos_Attr = 276;
inline constexpr krn_text_attr<char, true> UI_SymbolNames_Attr{277};
inline constexpr krn_text_attr<char, true> UI_SymbolImages_Attr{278};
inline constexpr int32_t UI_TreeMultiCellHlight_Attr = 279;
inline constexpr krn_text_attr<char, true> UI_GroupItems_Attr{280};
inline constexpr krn_text_attr<char> UI_FocusGroup_Attr{281};
inline constexpr krn_text_attr<char> UI_ClassName_Attr{282};
inline constexpr krn_text_attr<char> UI_ParentName_Attr{283};
inline constexpr krn_text_attr<char, true> UI_ChildNames_Attr{284};
inline constexpr int32_t UI_TreeKeyPressed_Attr = 285;
inline constexpr int32_t UI_Shown_Attr = 286;
inline constexpr int32_t UI_CascadeUpdateMode_Attr = 287;
inline constexpr int32_t UI_MenuSensitive_Attr = 288;
inline constexpr int32_t UI_SelectedItems_Attr = 289;
inline constexpr int32_t UI_ListItemHeight_Attr = 290;
inline constexpr int32_t UI_MaxWidth_Attr = 291;
inline constexpr int32_t UI_MaxHeight_Attr = 292;
inline constexpr int32_t UI_HorzScrollHeight_Attr = 293;
inline constexpr int32_t UI_VertScrollWidth_Attr = 294;
inline constexpr int32_t UI_FocusItem_Attr = 295;
inline constexpr krn_text_attr<char> UI_ArmCommand_Attr{296};
inline constexpr int32_t UI_ArmCommandID_Attr = 297;
inline constexpr krn_text_attr<char> UI_NoOpCommand_Attr{298};
inline constexpr int32_t UI_NoOpCommandID_Attr = 299;
inline constexpr int32_t UI_MenuPos_Attr = 300;
inline constexpr int32_t UI_UpdateDelay_Attr = 301;
inline constexpr int32_t UI_SashPosition_Attr = 302;
inline constexpr krn_text_attr<char> UI_DragGroup_Attr{303};
inline constexpr int32_t UI_SashWidth_Attr = 304;
inline constexpr krn_text_attr<char> UI_DisarmCommand_Attr{305};
inline constexpr int32_t UI_DisarmCommandID_Attr = 306;
inline constexpr krn_text_attr<char> UI_FontName_Attr{307};
inline constexpr int32_t UI_FontStyle_Attr = 308;
inline constexpr int32_t UI_FontSize_Attr = 309;
inline constexpr int32_t UI_AcceleratorCode_Attr = 310;
inline constexpr int32_t UI_LabelPos_Attr = 311;
inline constexpr int32_t UI_ShowGroupHeading_Attr = 312;
inline constexpr int32_t UI_Managed_Attr = 313;
inline constexpr int32_t UI_ReadOnly_Attr = 314;
inline constexpr int32_t UI_SelAnchorRow_Attr = 315;
inline constexpr int32_t UI_SelAnchorColumn_Attr = 316;
inline constexpr int32_t UI_CanReduceWidth_Attr = 317;
inline constexpr int32_t UI_VisibleLines_Attr = 318;
inline constexpr krn_text_attr<char> UI_DropGroup_Attr{319};
inline constexpr int32_t UI_CaretVisible_Attr = 320;
inline constexpr krn_text_attr<char> UI_DragCursor_Attr{321};
inline constexpr int32_t UI_FillMode_Attr = 322;
inline constexpr int32_t UI_RememberSize_Attr = 323;
inline constexpr int32_t UI_SizeByContents_Attr = 324;
inline constexpr krn_text_attr<char> UI_HTMLAction_Attr{325};
inline constexpr int32_t UI_NakedMinWidth_Attr = 326;
inline constexpr int32_t UI_NakedMinHeight_Attr = 327;
inline constexpr krn_text_attr<char> UI_IllegalDragCursor_Attr{328};
inline constexpr int32_t UI_DecoratedStyle_Attr = 329;
inline constexpr int32_t UI_FixedWidth_Attr = 330;
inline constexpr int32_t UI_FixedHeight_Attr = 331;
inline constexpr int32_t UI_MaxColumns_Attr = 332;
inline constexpr int32_t UI_SortArrow_Attr = 333;
inline constexpr int32_t UI_InstancePos_Attr = 334;
inline constexpr krn_text_attr<char16_t> UI_DefaultHelpText_Attr{335};
inline constexpr int32_t UI_PopupMenuID_Attr = 336;
inline constexpr int32_t UI_UseOffsets_Attr = 337;
inline constexpr krn_text_attr<char> UI_ResourceName_Attr{338};
inline constexpr int32_t UI_LabelAlignment_Attr = 339;
inline constexpr int32_t UI_Gravity_Attr = 340;
inline constexpr int32_t UI_InfiniteRange_Attr = 341;
inline constexpr krn_text_attr<char16_t> UI_DragText_Attr{342};
inline constexpr int32_t UI_UnitsPerRotation_Attr = 343;
inline constexpr int32_t UI_AutoHighlight_Attr = 344;
inline constexpr int32_t UI_SizeBox_Attr = 345;
inline constexpr krn_text_attr<char> UI_LastEnteredItem_Attr{346};
inline constexpr int32_t UI_LastEnteredItemId_Attr = 347;
inline constexpr krn_text_attr<char, true> UI_RowNames_Attr{348};
inline constexpr krn_text_attr<char, true> UI_ColumnNames_Attr{349};
inline constexpr krn_text_attr<char16_t, true> UI_RowLabels_Attr{350};
inline constexpr krn_text_attr<char16_t, true> UI_ColumnLabels_Attr{351};
inline constexpr int32_t UI_CmdUpdateOnOpen_Attr = 352;
inline constexpr int32_t UI_CopyActions_Attr = 353;
inline constexpr int32_t UI_CanReduceHeight_Attr = 354;
inline constexpr int32_t UI_SelectOnRMB_Attr = 355;
inline constexpr int32_t UI_ValueChanged_Attr = 356;
inline constexpr int32_t UI_ActivateOnReturn_Attr = 357;
inline constexpr int32_t UI_AllowReturn_Attr = 358;
inline constexpr int32_t UI_AllowTab_Attr = 359;
inline constexpr int32_t UI_FontClass_Attr = 360;
inline constexpr int32_t UI_ForceOnScreen_Attr = 361;
inline constexpr int32_t UI_CascadeDirection_Attr = 362;
inline constexpr int32_t UI_PasswordChar_Attr = 363;
inline constexpr int32_t UI_TextChanged_Attr = 364;
inline constexpr int32_t UI_ScrollBarsWhenNeeded_Attr = 365;
inline constexpr int32_t UI_ResizableCols_Attr = 366;
inline constexpr int32_t UI_SelectCBRegardless_Attr = 367;
inline constexpr int32_t UI_LineIntervals_Attr = 368;
inline constexpr int32_t UI_ColumnWidths_Attr = 369;
inline constexpr int32_t UI_ColumnResizings_Attr = 370;
inline constexpr krn_text_attr<char> UI_LastEnteredGroup_Attr{371};
inline constexpr int32_t UI_ZoomLevel_Attr = 372;
inline constexpr int32_t UI_ShowGrid_Attr = 373;
inline constexpr int32_t UI_DefaultColumnWidth_Attr = 374;
inline constexpr int32_t UI_TruncateLabel_Attr = 375;
inline constexpr krn_text_attr<char> UI_ParentGridName_Attr{376};
inline constexpr int32_t UI_UndoBufferSize_Attr = 377;
inline constexpr int32_t UI_ShadowStyle_Attr = 378;
inline constexpr int32_t UI_PopupHelpEnabled_Attr = 379;
inline constexpr int32_t UI_TopScreenOffset_Attr = 380;
inline constexpr int32_t UI_BottomScreenOffset_Attr = 381;
inline constexpr int32_t UI_LeftScreenOffset_Attr = 382;
inline constexpr int32_t UI_RightScreenOffset_Attr = 383;
inline constexpr int32_t UI_FirstObscuredChild_Attr = 384;
inline constexpr int32_t UI_ToolStyle_Attr = 385;
inline constexpr int32_t UI_VisibleInMenubar_Attr = 386;
inline constexpr int32_t UI_PopupCBRegardless_Attr = 387;
inline constexpr int32_t UI_PopupWhenInsen_Attr = 388;
inline constexpr int32_t UI_BoldShadow_Attr = 389;
inline constexpr krn_text_attr<char, true> UI_BoldShadowNames_Attr{390};
inline constexpr int32_t UI_CompressUndos_Attr = 391;
inline constexpr int32_t UI_ProgFocusChange_Attr = 392;
inline constexpr int32_t UI_DefaultButtonAction_Attr = 393;
inline constexpr krn_text_attr<char, true> UI_VisibleNames_Attr{394};
inline constexpr int32_t UI_AllowKbdNavigate_Attr = 395;
inline constexpr int32_t UI_GifWidth_Attr = 396;
inline constexpr int32_t UI_GifHeight_Attr = 397;
inline constexpr int32_t UI_GifMinWidth_Attr = 398;
inline constexpr int32_t UI_GifMinHeight_Attr = 399;
inline constexpr int32_t UI_AllowActivate_Attr = 400;
inline constexpr krn_text_attr<char> UI_GifImage_Attr{401};
inline constexpr int32_t UI_DisplayFlags_Attr = 402;
inline constexpr int32_t UI_ItemStates_Attr = 403;
inline constexpr int32_t UI_ValidDropTypes_Attr = 404;
inline constexpr int32_t UI_ValidDropSite_Attr = 405;
inline constexpr int32_t UI_SelectableItems_Attr = 406;
inline constexpr krn_text_attr<char16_t, true> UI_Values_Attr{407};
inline constexpr int32_t UI_MatchLength_Attr = 408;
inline constexpr int32_t UI_MatchCase_Attr = 409;
inline constexpr int32_t UI_DoubleIncrement_Attr = 410;
inline constexpr int32_t UI_FastDoubleIncrement_Attr = 411;
inline constexpr int32_t UI_SizingType_Attr = 412;
inline constexpr int32_t UI_TreeColorStrip_Attr = 413;
inline constexpr int32_t UI_CompleteMatch_Attr = 414;
inline constexpr int32_t UI_AutoCopy_Attr = 415;
inline constexpr krn_text_attr<char> UI_DoubleFormat_Attr{416};
inline constexpr int32_t UI_TreeKeyboardInput_Attr = 417;
inline constexpr krn_text_attr<char, true> UI_DragFiles_Attr{418};
inline constexpr krn_text_attr<char> UI_DragDevice_Attr{419};
inline constexpr krn_text_attr<char> UI_UpdateCommand_Attr{420};
inline constexpr int32_t UI_UpdateCommandID_Attr = 421;
inline constexpr int32_t UI_ButtonAspect_Attr = 422;
inline constexpr int32_t UI_ValidDragSite_Attr = 423;
inline constexpr krn_text_attr<char> UI_DragItem_Attr{424};
inline constexpr int32_t UI_DragItemIndex_Attr = 425;
inline constexpr krn_text_attr<char> UI_DropItem_Attr{426};
inline constexpr int32_t UI_DropItemIndex_Attr = 427;
inline constexpr int32_t UI_AllowMouseWheel_Attr = 428;
inline constexpr int32_t UI_GridRow_Attr = 429;
inline constexpr int32_t UI_GridCol_Attr = 430;
inline constexpr krn_text_attr<char> UI_ChildMenu_Attr{431};
inline constexpr int32_t UI_ChildMenuID_Attr = 432;
inline constexpr int32_t UI_AllowSpace_Attr = 433;
inline constexpr int32_t UI_GridHorzCells_Attr = 434;
inline constexpr int32_t UI_GridVertCells_Attr = 435;
inline constexpr int32_t UI_GridHorzResize_Attr = 436;
inline constexpr int32_t UI_GridVertResize_Attr = 437;
inline constexpr krn_text_attr<char> UI_TitleBarImage_Attr{438};
inline constexpr krn_text_attr<char> UI_Name_Attr{439};
inline constexpr int32_t UI_Resizing_Attr = 440;
inline constexpr int32_t UI_CmdTrailOutput_Attr = 441;
inline constexpr krn_text_attr<char, true> UI_SelectedColumnNames_Attr{442};
inline constexpr int32_t UI_SelectedColumns_Attr = 443;
inline constexpr krn_text_attr<char, true> UI_UnselectedImages_Attr{444};
inline constexpr int32_t UI_LockedColumns_Attr = 445;
inline constexpr int32_t UI_OverlappingAncestor_Attr = 446;
inline constexpr int32_t UI_LockedRows_Attr = 447;
inline constexpr int32_t UI_ModuleID_Attr = 448;
inline constexpr int32_t UI_UseCmdRevnum_Attr = 449;
inline constexpr int32_t UI_ReadingOrder_Attr = 450;
inline constexpr int32_t UI_ItemForegroundColors_Attr = 451;
inline constexpr int32_t UI_ItemBackgroundColors_Attr = 452;
inline constexpr int32_t UI_MinOverlayDepth_Attr = 453;
inline constexpr int32_t UI_ContextID_Attr = 454;
inline constexpr int32_t UI_LabelMsgID_Attr = 455;
inline constexpr int32_t UI_HelpTextMsgID_Attr = 456;
inline constexpr int32_t UI_LabelsMsgIDs_Attr = 457;
inline constexpr int32_t UI_ItemHelpTextMsgIDs_Attr = 458;
inline constexpr int32_t UI_PopupAncestor_Attr = 459;
inline constexpr int32_t UI_PowerState_Attr = 460;
inline constexpr int32_t UI_KeyProcessOrder_Attr = 461;
inline constexpr int32_t UI_Integers_Attr = 462;
inline constexpr int32_t UI_Doubles_Attr = 463;
inline constexpr krn_text_attr<char, true> UI_Strings_Attr{464};
inline constexpr int32_t UI_ColumnSelectionPolicy_Attr = 465;
inline constexpr krn_text_attr<char, true> UI_SelectedImages_Attr{466};
inline constexpr krn_text_attr<char> UI_AlwaysAbove_Attr{467};
inline constexpr krn_text_attr<char> UI_SelectedName_Attr{468};
inline constexpr krn_text_attr<char16_t> UI_TrailData_Attr{469};
inline constexpr int32_t UI_ImageWidth_Attr = 470;
inline constexpr int32_t UI_ImageHeight_Attr = 471;
inline constexpr int32_t UI_ItemUserData_Attr = 472;
inline constexpr int32_t UI_ArcDirection_Attr = 473;
inline constexpr int32_t UI_ArcFillMode_Attr = 474;
inline constexpr int32_t UI_PolygonFillMode_Attr = 475;
inline constexpr int32_t UI_AlwaysOnTop_Attr = 476;
inline constexpr int32_t UI_AutoOpen_Attr = 477;
inline constexpr int32_t UI_LastKeyPressed_Attr = 478;
inline constexpr int32_t UI_CheckDefaultButton_Attr = 479;
inline constexpr int32_t UI_AllowParentFocus_Attr = 480;
inline constexpr int32_t UI_DoubleBuffered_Attr = 481;
inline constexpr int32_t UI_ClipChildren_Attr = 482;
inline constexpr int32_t UI_AlwaysAllowEvents_Attr = 483;
inline constexpr krn_text_attr<char> UI_Owner_Attr{484};
inline constexpr int32_t UI_OwnerID_Attr = 485;
inline constexpr int32_t UI_RowVisibilities_Attr = 486;
inline constexpr int32_t UI_ColumnVisibilities_Attr = 487;
inline constexpr krn_text_attr<char, true> UI_SelectedRowNames_Attr{488};
inline constexpr int32_t UI_SelectedRows_Attr = 489;
inline constexpr int32_t UI_HighDPIEnabled_Attr = 490;
inline constexpr int32_t UI_RowSelectionPolicy_Attr = 491;
inline constexpr int32_t UI_SelectedItem_Attr = 492;
inline constexpr krn_text_attr<char16_t> UI_Description_Attr{493};
inline constexpr int32_t UI_MZRCallbacks_Attr = 494;
inline constexpr int32_t UI_MZRWindow_Attr = 495;
inline constexpr int32_t UI_SelectDelay_Attr = 496;
inline constexpr int32_t UI_AllowKeyChording_Attr = 497;
inline constexpr int32_t UI_TokenLink_Attr = 498;
inline constexpr int32_t UI_LinkColor_Attr = 499;
inline constexpr krn_text_attr<char> UI_Link_Attr{500};
inline constexpr krn_text_attr<char16_t, true> UI_ReservedWords_Attr{501};
inline constexpr int32_t UI_ReservedFGColors_Attr = 502;
inline constexpr int32_t UI_ReservedBGColors_Attr = 503;
inline constexpr krn_text_attr<char16_t> UI_ReservedDelimiters_Attr{504};
inline constexpr int32_t UI_RichText_Attr = 505;
inline constexpr krn_text_attr<char> UI_UserClass_Attr{506};
inline constexpr int32_t UI_BrowserContext_Attr = 507;
inline constexpr krn_text_attr<char16_t> UI_RichValue_Attr{508};
inline constexpr int32_t UI_ColumnResizables_Attr = 509;
inline constexpr int32_t UI_TreeAttributeFocus_Attr = 510;
inline constexpr int32_t UI_LineWidth_Attr = 511;
inline constexpr int32_t UI_DrawingMinWidth_Attr = 512;
inline constexpr int32_t UI_DrawingMinHeight_Attr = 513;
inline constexpr int32_t UI_ShowSign_Attr = 514;
inline constexpr krn_text_attr<char> UI_DragComponent_Attr{515};
inline constexpr int32_t UI_Selected_Attr = 516;
inline constexpr int32_t UI_UseStandardWidth_Attr = 517;
inline constexpr int32_t UI_CompSetID_Attr = 518;
inline constexpr krn_text_attr<char> UI_Style_Attr{519};
inline constexpr int32_t UI_StyleID_Attr = 520;
inline constexpr int32_t UI_StyleStates_Attr = 521;
inline constexpr int32_t UI_HorzCells_Attr = 522;
inline constexpr int32_t UI_VertCells_Attr = 523;
inline constexpr int32_t UI_SystemFunction_Attr = 524;
inline constexpr int32_t UI_GalleryEventHandling_Attr = 525;
inline constexpr int32_t UI_AutoHorzScroll_Attr = 526;
inline constexpr int32_t UI_AlphaValue_Attr = 527;
inline constexpr int32_t UI_AllowBackgroundRaise_Attr = 528;
inline constexpr int32_t UI_InheritPopupMenu_Attr = 529;
inline constexpr int32_t UI_IdealWidth_Attr = 530;
inline constexpr int32_t UI_IdealHeight_Attr = 531;
inline constexpr int32_t UI_CloseButton_Attr = 532;
inline constexpr int32_t UI_LowerButton_Attr = 533;
inline constexpr int32_t UI_AllowChording_Attr = 534;
inline constexpr int32_t UI_MenuOpen_Attr = 535;
inline constexpr int32_t UI_AutoSensitive_Attr = 536;
inline constexpr krn_text_attr<char> UI_StylePart_Attr{537};
inline constexpr int32_t UI_StylePartID_Attr = 538;
inline constexpr int32_t UI_DropShadow_Attr = 539;
inline constexpr int32_t UI_AutoCheck_Attr = 540;
inline constexpr int32_t UI_AlternateColor_Attr = 541;
inline constexpr int32_t UI_Closing_Attr = 542;
inline constexpr int32_t UI_AllowCheck_Attr = 543;
inline constexpr int32_t UI_CheckSensitive_Attr = 544;
inline constexpr int32_t UI_HelpTextAlignment_Attr = 545;
inline constexpr int32_t UI_HelpTextColumns_Attr = 546;
inline constexpr int32_t UI_CascadeSensitive_Attr = 547;
inline constexpr int32_t UI_MinVisibleItems_Attr = 548;
inline constexpr int32_t UI_CmdUpdateMode_Attr = 549;
inline constexpr int32_t UI_UseStandardHeight_Attr = 550;
inline constexpr int32_t UI_ClassId_Attr = 551;
inline constexpr krn_text_attr<char> UI_DragMenu_Attr{552};
inline constexpr int32_t UI_DragMenuID_Attr = 553;
inline constexpr int32_t UI_Index_Attr = 554;
inline constexpr int32_t UI_ClickOpen_Attr = 555;
inline constexpr krn_text_attr<char, true> UI_ViewableNames_Attr{556};
inline constexpr krn_text_attr<char> UI_HTMLID_Attr{557};
inline constexpr krn_text_attr<char16_t> UI_CascadeHelpText_Attr{558};
inline constexpr krn_text_attr<char> UI_FocusPrevious_Attr{559};
inline constexpr krn_text_attr<char> UI_FocusNext_Attr{560};
inline constexpr int32_t UI_AllowTouchDrag_Attr = 561;
inline constexpr int32_t UI_AllowGestures_Attr = 562;
inline constexpr int32_t UI_AlwaysAboveMenus_Attr = 563;
inline constexpr krn_text_attr<char> UI_DropDevice_Attr{564};
inline constexpr krn_text_attr<char> UI_DropComponent_Attr{565};
inline constexpr int32_t UI_ItemAcceleratorCodes_Attr = 566;
inline constexpr int32_t UI_Activated_Attr = 567;
inline constexpr int32_t UI_TaskBarButton_Attr = 568;
inline constexpr int32_t UI_CaretRow_Attr = 569;
inline constexpr int32_t UI_CaretColumn_Attr = 570;
inline constexpr int32_t UI_UseTemplates_Attr = 571;
inline constexpr krn_text_attr<char16_t> UI_MacAccelerator_Attr{572};
inline constexpr int32_t UI_MacAcceleratorCode_Attr = 573;
inline constexpr int32_t UI_ItemMacAcceleratorCodes_Attr = 574;
inline constexpr int32_t UI_UseVisible_Attr = 575;
inline constexpr int32_t UI_MouseInput_Attr = 576;
inline constexpr int32_t UI_ActionList_Attr = 776;
inline constexpr int32_t UI_DeviceValue_Attr = 777;
inline constexpr int32_t UI_ResourceId_Attr = 778;
inline constexpr int32_t UI_HashTable_Attr = 779;
inline constexpr int32_t UI_SubComponents_Attr = 780;
inline constexpr int32_t UI_SubCompCopy_Attr = 781;
inline constexpr int32_t UI_TrailActionList_Attr = 782;
inline constexpr int32_t UI_ComponentFlags_Attr = 783;
inline constexpr int32_t UI_Resized_Attr = 784;
inline constexpr int32_t UI_ResSearchId_Attr = 785;
inline constexpr int32_t UI_Container_Attr = 786;
inline constexpr int32_t UI_ClassParts_Attr = 787;
inline constexpr int32_t UI_ActionCmdUpdate_Attr = 788;
inline constexpr int32_t UI_X_Attr = 789;
inline constexpr int32_t UI_Y_Attr = 790;
inline constexpr int32_t UI_Font_Attr = 791;
inline constexpr int32_t UI_Layout_Attr = 792;
inline constexpr int32_t UI_BlockingLevel_Attr = 793;
inline constexpr int32_t UI_CommandRevnum_Attr = 794;
inline constexpr int32_t UI_InEventloop_Attr = 795;
inline constexpr int32_t UI_ParentMenuIndex_Attr = 796;
inline constexpr int32_t UI_BlockingID_Attr = 797;
inline constexpr krn_text_attr<char> UI_PlaceHolderButton_Attr{798};
inline constexpr int32_t UI_ShortcutTable_Attr = 799;
inline constexpr int32_t UI_TimerTrailList_Attr = 800;

// ---- Operations: the arguments after the operation id ----------------------------------
inline constexpr int32_t UI_change_item_label_Op = 2001; // (const char*, const char16_t*)
inline constexpr int32_t UI_dialog_reconfigure_Op = 2002; // (int32_t, int32_t, int32_t, int32_t)
inline constexpr int32_t UI_get_component_size_Op = 2003; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_get_comp_screen_pos_Op = 2005; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_increment_integer_Op = 2006; // (int32_t)
inline constexpr int32_t UI_scroll_to_component_Op = 2007; // (const char*, int32_t)
inline constexpr int32_t UI_tree_delete_attr_col_Op = 2008; // (const char*)
inline constexpr int32_t UI_raise_dialog_Op = 2009; // ()
inline constexpr int32_t UI_activate_dialog_Op = 2010; // ()
inline constexpr int32_t UI_iconify_dialog_Op = 2011; // ()
inline constexpr int32_t UI_restore_dialog_Op = 2012; // ()
inline constexpr int32_t UI_reset_dialog_size_Op = 2013; // ()
inline constexpr int32_t UI_menu_add_item_Op = 2017; // (const char*, const char*, const char16_t*)
inline constexpr int32_t UI_menu_add_items_Op = 2018; // (int32_t, const char** array, const char** array)
inline constexpr int32_t UI_menu_insert_item_Op = 2019; // (int32_t, const char*, const char*, const char*)
inline constexpr int32_t UI_menu_insert_items_Op = 2020; // (int32_t, const char*, int32_t, const char** array, const char** array)
inline constexpr int32_t UI_menu_del_item_Op = 2021; // (const char*)
inline constexpr int32_t UI_menu_del_entries_Op = 2022; // ()
inline constexpr int32_t UI_menu_popup_Op = 2024; // ()
inline constexpr int32_t UI_menu_close_Op = 2025; // ()
inline constexpr int32_t UI_show_drop_down_Op = 2026; // ()
inline constexpr int32_t UI_capture_sysdep_image_Op = 2027; // (const ui_rect*, void** out)
inline constexpr int32_t UI_tree_set_sash_pos_Op = 2028; // (int32_t)
inline constexpr int32_t UI_tree_node_add_Op = 2029; // (const char*, const char16_t*, const char*, const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_node_add_before_Op = 2030; // (const char*, const char16_t*, const char*, const char*, const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_node_delete_Op = 2031; // (const char*)
inline constexpr int32_t UI_tree_node_move_Op = 2032; // (const char*, const char*, const char*)
inline constexpr int32_t UI_tree_node_modify_Op = 2033; // (const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_node_inquire_Op = 2034; // (const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_node_rename_Op = 2035; // (const char*, const char*)
inline constexpr int32_t UI_tree_node_expand_Op = 2036; // (const char*, int32_t)
inline constexpr int32_t UI_tree_node_collapse_Op = 2037; // (const char*)
inline constexpr int32_t UI_tree_set_selected_Op = 2038; // (const char** array, int32_t, int32_t, int32_t)
inline constexpr int32_t UI_tree_enum_nodes_Op = 2039; // (const char*, enumeration function*, void*, void*)
inline constexpr int32_t UI_tree_create_attr_col_Op = 2040; // (const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_modify_attr_col_Op = 2041; // (const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_inquire_attr_col_Op = 2042; // (const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_set_node_display_attr_Op = 2043; // (const char*, const char16_t*, const char*)
inline constexpr int32_t UI_tree_get_node_display_attr_Op = 2044; // (const char*, const char*, char16_t* out buffer, int32_t, int32_t* out or null)
inline constexpr int32_t UI_tree_get_nodes_of_type_Op = 2045; // (const char*, char*** out array, int32_t* out)
inline constexpr int32_t UI_insert_text_Op = 2046; // (const char16_t*)
inline constexpr int32_t UI_delete_text_Op = 2047; // (int32_t)
inline constexpr int32_t UI_backspace_Op = 2048; // (int32_t)
inline constexpr int32_t UI_set_selection_Op = 2049; // ()
inline constexpr int32_t UI_get_selection_Op = 2050; // (char16_t** out or null)
inline constexpr int32_t UI_set_fraction_value_Op = 2051; // (const int32_t fraction[3] {whole, numerator, denominator})
inline constexpr int32_t UI_get_fraction_value_Op = 2052; // (int32_t fraction[3] out)
inline constexpr int32_t UI_add_component_Op = 2053; // (const char*, int32_t class id, attribute/value pairs for the new component..., 0)
inline constexpr int32_t UI_insert_component_Op = 2054; // (int32_t, const char*, const char*, int32_t class id, attribute/value pairs for the new component..., 0)
inline constexpr int32_t UI_clear_area_Op = 2055; // ()
inline constexpr int32_t UI_copy_area_Op = 2056; // (const ui_rect*, ui_point packed in one slot)
inline constexpr int32_t UI_draw_point_Op = 2057; // (ui_point packed in one slot)
inline constexpr int32_t UI_draw_points_Op = 2058; // (const ui_point* (one or more), int32_t)
inline constexpr int32_t UI_draw_line_Op = 2059; // (ui_point packed in one slot, ui_point packed in one slot)
inline constexpr int32_t UI_draw_lines_Op = 2060; // (const ui_point* (one or more), const ui_point* (one or more), int32_t)
inline constexpr int32_t UI_draw_rect_Op = 2061; // (const ui_rect*)
inline constexpr int32_t UI_draw_rects_Op = 2062; // (const ui_rect* (one or more), int32_t)
inline constexpr int32_t UI_fill_rect_Op = 2063; // (const ui_rect*)
inline constexpr int32_t UI_fill_rects_Op = 2064; // (const ui_rect* (one or more), int32_t)
inline constexpr int32_t UI_draw_ellipse_Op = 2065; // (const ui_rect*)
inline constexpr int32_t UI_draw_ellipses_Op = 2066; // (const ui_rect* (one or more), int32_t)
inline constexpr int32_t UI_fill_ellipse_Op = 2067; // (const ui_rect*)
inline constexpr int32_t UI_fill_ellipses_Op = 2068; // (const ui_rect* (one or more), int32_t)
inline constexpr int32_t UI_draw_image_Op = 2069; // (const char*, ui_point packed in one slot, int32_t)
inline constexpr int32_t UI_draw_images_Op = 2070; // (const char** array, const ui_point* (one or more), int32_t, int32_t)
inline constexpr int32_t UI_draw_string_Op = 2071; // (const char16_t*, ui_point packed in one slot)
inline constexpr int32_t UI_draw_strings_Op = 2072; // (const char16_t** array, const ui_point* (one or more), int32_t)
inline constexpr int32_t UI_get_image_size_Op = 2073; // (const char*, ui_size* out)
inline constexpr int32_t UI_get_string_size_Op = 2074; // (const char16_t*, ui_size* out)
inline constexpr int32_t UI_get_cursor_pos_Op = 2075; // (ui_point* out)
inline constexpr int32_t UI_get_key_pressed_Op = 2076; // (int32_t* out key code)
inline constexpr int32_t UI_get_content_size_Op = 2077; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_content_size_Op = 2078; // (int32_t, int32_t)
inline constexpr int32_t UI_start_move_Op = 2079; // ()
inline constexpr int32_t UI_end_move_Op = 2080; // (char** out or null, char** out or null, ui_rect* out, ui_point* out)
inline constexpr int32_t UI_get_content_min_size_Op = 2081; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_content_min_size_Op = 2082; // (int32_t, int32_t)
inline constexpr int32_t UI_get_sysdep_font_Op = 2083; // (int32_t, void** out)
inline constexpr int32_t UI_get_sysdep_color_Op = 2084; // (int32_t, int32_t* out or null)
inline constexpr int32_t UI_delete_component_Op = 2085; // (const char*)
inline constexpr int32_t UI_move_component_Op = 2086; // (const char*, int32_t, const char*)
inline constexpr int32_t UI_copy_component_Op = 2087; // (const char*, const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_get_popup_screen_rect_Op = 2088; // (ui_rect* out)
inline constexpr int32_t UI_timer_is_set_Op = 2089; // (const char*, int32_t* out or null)
inline constexpr int32_t UI_set_caret_position_Op = 2090; // (int32_t)
inline constexpr int32_t UI_get_caret_position_Op = 2091; // (int32_t* out or null)
inline constexpr int32_t UI_get_comp_dep_info_Op = 2092; // (void** out, void** out, void** out)
inline constexpr int32_t UI_trail_action_is_set_Op = 2093; // (const char*, int32_t* out or null)
inline constexpr int32_t UI_set_selection_position_Op = 2094; // (int32_t, int32_t)
inline constexpr int32_t UI_get_selection_position_Op = 2095; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_replace_text_Op = 2096; // (int32_t, int32_t, const char16_t*)
inline constexpr int32_t UI_get_line_count_Op = 2097; // (int32_t* out or null)
inline constexpr int32_t UI_get_line_offset_Op = 2098; // (int32_t, int32_t* out or null)
inline constexpr int32_t UI_get_line_length_Op = 2099; // (int32_t, int32_t* out or null)
inline constexpr int32_t UI_get_line_text_Op = 2100; // (int32_t, char16_t** out or null)
inline constexpr int32_t UI_get_item_from_position_Op = 2101; // (const ui_point* (one or more), char** out or null)
inline constexpr int32_t UI_get_line_text_buffer_Op = 2102; // (int32_t, char16_t* out buffer, int32_t, int32_t* out or null)
inline constexpr int32_t UI_swap_children_Op = 2103; // ()
inline constexpr int32_t UI_tree_get_sash_pos_Op = 2104; // (int32_t* out or null)
inline constexpr int32_t UI_get_helptag_Op = 2105; // (char** out or null)
inline constexpr int32_t UI_add_instance_Op = 2106; // (const char*, const char*)
inline constexpr int32_t UI_add_instances_Op = 2107; // (int32_t, const char** array, const char** array)
inline constexpr int32_t UI_del_instance_Op = 2108; // (const char*, const char*)
inline constexpr int32_t UI_del_instance_range_Op = 2109; // (int32_t, int32_t)
inline constexpr int32_t UI_num_instances_Op = 2110; // (int32_t* out or null)
inline constexpr int32_t UI_show_instance_Op = 2111; // (const char*, int32_t)
inline constexpr int32_t UI_get_help_text_Op = 2113; // (const ui_point* (one or more), char16_t** out or null)
inline constexpr int32_t UI_replace_line_text_Op = 2114; // (int32_t, const char16_t*)
inline constexpr int32_t UI_get_sysdep_image_Op = 2115; // (const char*, void** out, void** out, void** out)
inline constexpr int32_t UI_dialog_reposition_Op = 2116; // ()
inline constexpr int32_t UI_find_text_Op = 2117; // (const char16_t*, int32_t, int32_t, int32_t* out or null)
inline constexpr int32_t UI_find_replace_text_Op = 2118; // (const char16_t*, const char16_t*, int32_t, int32_t, int32_t* out or null)
inline constexpr int32_t UI_raise_dialog_after_Op = 2119; // (const char*)
inline constexpr int32_t UI_activate_app_Op = 2120; // ()
inline constexpr int32_t UI_set_font_Op = 2121; // (const char*, int32_t, double)
inline constexpr int32_t UI_undo_Op = 2126; // ()
inline constexpr int32_t UI_redo_Op = 2127; // ()
inline constexpr int32_t UI_draw_shadow_rect_Op = 2128; // (const ui_rect*)
inline constexpr int32_t UI_draw_shadow_rects_Op = 2129; // (const ui_rect* (one or more), int32_t)
inline constexpr int32_t UI_insert_rows_Op = 2130; // (const char*, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_delete_rows_Op = 2131; // (int32_t, const char** array)
inline constexpr int32_t UI_insert_columns_Op = 2132; // (const char*, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_delete_columns_Op = 2133; // (int32_t, const char** array)
inline constexpr int32_t UI_clipboard_copy_Op = 2134; // ()
inline constexpr int32_t UI_clipboard_cut_Op = 2135; // ()
inline constexpr int32_t UI_clipboard_paste_Op = 2136; // ()
inline constexpr int32_t UI_dialog_managed_Op = 2138; // (const int32_t* array)
inline constexpr int32_t UI_tree_nodetype_add_Op = 2139; // (const tree node type record* (one or more))
inline constexpr int32_t UI_tree_nodetype_modify_Op = 2140; // (const tree node type record* (one or more))
inline constexpr int32_t UI_tree_nodetype_delete_Op = 2141; // (const tree node type record* (one or more))
inline constexpr int32_t UI_redraw_component_Op = 2142; // ()
inline constexpr int32_t UI_press_defbtn_Op = 2143; // ()
inline constexpr int32_t UI_draw_polyline_Op = 2144; // (const ui_point* (one or more), int32_t)
inline constexpr int32_t UI_set_item_state_Op = 2145; // (const char*, int32_t)
inline constexpr int32_t UI_get_item_state_Op = 2146; // (const char*, int32_t* out or null)
inline constexpr int32_t UI_get_target_info_Op = 2147; // (char** out or null, char** out or null, ui_point* out)
inline constexpr int32_t UI_get_item_rect_Op = 2148; // (const char*, ui_rect* out)
inline constexpr int32_t UI_increment_double_Op = 2149; // (double)
inline constexpr int32_t UI_get_inst_comp_name_Op = 2150; // (const char*, char** out or null)
inline constexpr int32_t UI_toolbar_selection_Op = 2152; // (tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_get_component_pos_Op = 2155; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_component_size_Op = 2156; // (int32_t, int32_t)
inline constexpr int32_t UI_set_component_pos_Op = 2157; // (int32_t, int32_t)
inline constexpr int32_t UI_set_component_anchor_pos_Op = 2158; // (int32_t, int32_t, int32_t)
inline constexpr int32_t UI_set_row_cell_labels_Op = 2159; // (const char*, const char16_t*)
inline constexpr int32_t UI_cell_modify_Op = 2160; // (const char*, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_cell_inquire_Op = 2161; // (const char*, const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_retrieve_Op = 2162; // (const char*, const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_component_modify_Op = 2163; // (const char*, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_cell_component_inquire_Op = 2164; // (const char*, const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_component_retrieve_Op = 2165; // (const char*, const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_component_do_operation_Op = 2166; // (const char*, const char*, operation id, its arguments...)
inline constexpr int32_t UI_cell_add_component_Op = 2167; // (const char*, const char*, const char*, int32_t class id, attribute/value pairs for the new component..., 0)
inline constexpr int32_t UI_cell_copy_component_Op = 2168; // (const char*, const char*, const char*, const char*, const char*)
inline constexpr int32_t UI_cell_delete_component_Op = 2169; // (const char*, const char*)
inline constexpr int32_t UI_draw_drag_drop_indicator_Op = 2171; // (const ui_rect*, int32_t)
inline constexpr int32_t UI_insert_key_Op = 2173; // (int32_t key code)
inline constexpr int32_t UI_get_anchor_cell_Op = 2174; // (char** out or null, char** out or null)
inline constexpr int32_t UI_get_focus_cell_Op = 2175; // (char** out or null, char** out or null)
inline constexpr int32_t UI_set_anchor_cell_Op = 2176; // (const char*, const char*)
inline constexpr int32_t UI_set_focus_cell_Op = 2177; // (const char*, const char*)
inline constexpr int32_t UI_get_row_index_Op = 2178; // (const char*, int32_t* out or null)
inline constexpr int32_t UI_get_column_index_Op = 2179; // (const char*, int32_t* out or null)
inline constexpr int32_t UI_reset_column_width_Op = 2180; // (const char*, int32_t)
inline constexpr int32_t UI_is_appl_attr_Op = 2181; // (int32_t attribute id, int32_t* out flag)
inline constexpr int32_t UI_replay_action_Op = 2182; // (int32_t action id, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_set_cursor_pos_Op = 2184; // (int32_t, int32_t)
inline constexpr int32_t UI_move_cursor_Op = 2185; // (int32_t, int32_t, int32_t)
inline constexpr int32_t UI_row_modify_Op = 2186; // (const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_row_inquire_Op = 2187; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_row_retrieve_Op = 2188; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_column_modify_Op = 2189; // (const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_column_inquire_Op = 2190; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_column_retrieve_Op = 2191; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_draw_rubber_band_Op = 2194; // (const ui_rect*, int32_t)
inline constexpr int32_t UI_tree_set_node_display_comp_Op = 2195; // (const char*, const char*, const char*)
inline constexpr int32_t UI_get_cursor_path_Op = 2197; // (ui_point* out, ui_point* out)
inline constexpr int32_t UI_select_row_cells_Op = 2199; // (int32_t, const char** array, int32_t)
inline constexpr int32_t UI_select_column_cells_Op = 2200; // (int32_t, const char** array, int32_t)
inline constexpr int32_t UI_item_modify_Op = 2201; // (const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_item_inquire_Op = 2202; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_item_retrieve_Op = 2203; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_insert_items_Op = 2204; // (const char*, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_delete_items_Op = 2205; // (int32_t, const char** array)
inline constexpr int32_t UI_update_components_Op = 2206; // ()
inline constexpr int32_t UI_draw_arc_Op = 2207; // (const arc* {ui_rect, ui_point start, ui_point end})
inline constexpr int32_t UI_draw_arcs_Op = 2208; // (const arc* (one or more), int32_t)
inline constexpr int32_t UI_fill_arc_Op = 2209; // (const arc* {ui_rect, ui_point start, ui_point end})
inline constexpr int32_t UI_fill_arcs_Op = 2210; // (const arc* (one or more), int32_t)
inline constexpr int32_t UI_draw_polygon_Op = 2211; // (const ui_point* (one or more), int32_t)
inline constexpr int32_t UI_fill_polygon_Op = 2212; // (const ui_point* (one or more), int32_t)
inline constexpr int32_t UI_get_grid_size_Op = 2213; // (const char*, int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_get_last_entered_cell_Op = 2214; // (char** out or null, char** out or null)
inline constexpr int32_t UI_set_last_entered_cell_Op = 2215; // (const char*, const char*)
inline constexpr int32_t UI_set_timer_Op = 2216; // (const char*, int32_t, UiTimerCallbackFn*, void*, void*)
inline constexpr int32_t UI_kill_timer_Op = 2217; // (const char*)
inline constexpr int32_t UI_get_component_min_size_Op = 2218; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_tree_node_exist_Op = 2219; // (const char*, int32_t* out flag)
inline constexpr int32_t UI_get_string_baseline_Op = 2220; // (const char16_t*, int32_t* out or null)
inline constexpr int32_t UI_get_drag_cell_Op = 2221; // (char** out or null, char** out or null)
inline constexpr int32_t UI_get_drop_cell_Op = 2222; // (char** out or null, char** out or null)
inline constexpr int32_t UI_set_drag_cell_Op = 2223; // (const char*, const char*)
inline constexpr int32_t UI_set_drop_cell_Op = 2224; // (const char*, const char*)
inline constexpr int32_t UI_move_rows_Op = 2225; // (const char*, int32_t, const char** array)
inline constexpr int32_t UI_move_columns_Op = 2226; // (const char*, int32_t, const char** array)
inline constexpr int32_t UI_insert_rows_by_index_Op = 2227; // (int32_t, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_columns_by_index_Op = 2228; // (int32_t, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_select_row_cells_by_index_Op = 2229; // (int32_t, const int32_t* array, int32_t)
inline constexpr int32_t UI_select_column_cells_by_index_Op = 2230; // (int32_t, const int32_t* array, int32_t)
inline constexpr int32_t UI_row_index_modify_Op = 2231; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_row_index_inquire_Op = 2232; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_row_index_retrieve_Op = 2233; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_column_index_modify_Op = 2234; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_column_index_inquire_Op = 2235; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_column_index_retrieve_Op = 2236; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_index_modify_Op = 2237; // (int32_t, int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_cell_index_inquire_Op = 2238; // (int32_t, int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_index_retrieve_Op = 2239; // (int32_t, int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_vadd_component_with_node_Op = 2240; // (const char*, const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_vinsert_component_with_node_Op = 2241; // (int32_t, const char*, const char*, const char*, tree node attribute/value pairs..., 0)
inline constexpr int32_t UI_tree_nodetype_inquire_Op = 2242; // (tree node type record* out)
inline constexpr int32_t UI_tree_nodetype_exist_Op = 2243; // (const char*, int32_t* out flag)
inline constexpr int32_t UI_help_enter_item_Op = 2244; // ()
inline constexpr int32_t UI_help_leave_item_Op = 2245; // ()
inline constexpr int32_t UI_remove_trail_action_Op = 2246; // (const char*)
inline constexpr int32_t UI_remove_app_action_Op = 2247; // (UiActionFn*, void*, void*)
inline constexpr int32_t UI_get_line_rect_Op = 2248; // (int32_t, ui_rect* out)
inline constexpr int32_t UI_write_trail_action_Op = 2249; // ()
inline constexpr int32_t UI_get_action_trail_output_Op = 2250; // (int32_t action id, int32_t* out flag)
inline constexpr int32_t UI_set_action_trail_output_Op = 2251; // (int32_t action id, int flag)
inline constexpr int32_t UI_get_rich_selection_Op = 2252; // (char16_t** out or null)
inline constexpr int32_t UI_insert_rich_text_Op = 2253; // (const char16_t*)
inline constexpr int32_t UI_replace_rich_text_Op = 2254; // (int32_t, int32_t, const char16_t*)
inline constexpr int32_t UI_get_line_rich_length_Op = 2255; // (int32_t, int32_t* out or null)
inline constexpr int32_t UI_get_line_rich_text_Op = 2256; // (int32_t, char16_t** out or null)
inline constexpr int32_t UI_get_line_rich_text_buffer_Op = 2257; // (int32_t, char16_t* out buffer, int32_t, int32_t* out or null)
inline constexpr int32_t UI_replace_line_rich_text_Op = 2258; // (int32_t, const char16_t*)
inline constexpr int32_t UI_fill_gradient_rect_Op = 2259; // (const ui_rect*, int32_t, int32_t colour, int32_t colour)
inline constexpr int32_t UI_set_trail_action_Op = 2260; // (const char*, UiActionFn*, void*, void*)
inline constexpr int32_t UI_read_trail_Op = 2261; // (const char*, char16_t** out or null)
inline constexpr int32_t UI_write_trail_Op = 2262; // (const char*, const char16_t*)
inline constexpr int32_t UI_stretch_image_Op = 2263; // (const char*, const ui_rect*, const ui_rect*, int32_t)
inline constexpr int32_t UI_stretch_images_Op = 2264; // (const char** array, const ui_rect* (one or more), const ui_rect* (one or more), int32_t, int32_t)
inline constexpr int32_t UI_tree_set_node_scroll_pos_Op = 2265; // (const char*, int32_t)
inline constexpr int32_t UI_tree_reset_sash_pos_Op = 2266; // (int32_t)
inline constexpr int32_t UI_get_component_sysdep_image_Op = 2267; // (void** out)
inline constexpr int32_t UI_get_screen_rect_Op = 2268; // (ui_rect* out)
inline constexpr int32_t UI_group_modify_Op = 2269; // (const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_group_inquire_Op = 2270; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_group_retrieve_Op = 2271; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_insert_groups_Op = 2272; // (const char*, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_delete_groups_Op = 2273; // (int32_t, const char** array)
inline constexpr int32_t UI_get_nominal_component_size_Op = 2274; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_component_min_size_Op = 2275; // (int32_t, int32_t)
inline constexpr int32_t UI_item_index_modify_Op = 2279; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_item_index_inquire_Op = 2280; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_item_index_retrieve_Op = 2281; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_group_index_modify_Op = 2282; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_group_index_inquire_Op = 2283; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_group_index_retrieve_Op = 2284; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_capture_image_Op = 2285; // (const ui_rect*, void*)
inline constexpr int32_t UI_move_items_Op = 2286; // (const char*, int32_t, const char** array)
inline constexpr int32_t UI_item_do_operation_Op = 2287; // (const char*, operation id, its arguments...)
inline constexpr int32_t UI_reset_grid_Op = 2288; // ()
inline constexpr int32_t UI_move_sash_to_child_Op = 2289; // (int32_t)
inline constexpr int32_t UI_get_selection_format_Op = 2290; // (void*)
inline constexpr int32_t UI_set_selection_format_Op = 2291; // (void*)
inline constexpr int32_t UI_get_text_format_Op = 2292; // (void*, const int32_t* array, void** out)
inline constexpr int32_t UI_set_text_format_Op = 2293; // (void*, int32_t, void*)
inline constexpr int32_t UI_get_component_image_Op = 2294; // (void*)
inline constexpr int32_t UI_menu_set_location_Op = 2295; // (const ui_point* (one or more), const ui_rect* (one or more))
inline constexpr int32_t UI_get_component_rect_Op = 2296; // (ui_rect* out)
inline constexpr int32_t UI_set_component_rect_Op = 2297; // (const ui_rect* (one or more))
inline constexpr int32_t UI_get_action_cmd_update_Op = 2298; // (int32_t action id, int32_t* out or null)
inline constexpr int32_t UI_set_action_cmd_update_Op = 2299; // (int32_t action id, int32_t)
inline constexpr int32_t UI_insert_items_by_index_Op = 2300; // (int32_t, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_move_items_by_index_Op = 2301; // (int32_t, int32_t, const int32_t* array)
inline constexpr int32_t UI_move_rows_by_index_Op = 2302; // (int32_t, int32_t, const int32_t* array)
inline constexpr int32_t UI_move_columns_by_index_Op = 2303; // (int32_t, int32_t, const int32_t* array)
inline constexpr int32_t UI_delete_items_by_index_Op = 2304; // (int32_t, const int32_t* array)
inline constexpr int32_t UI_delete_rows_by_index_Op = 2305; // (int32_t, const int32_t* array)
inline constexpr int32_t UI_delete_columns_by_index_Op = 2306; // (int32_t, const int32_t* array)
inline constexpr int32_t UI_set_column_cell_labels_Op = 2307; // (const char*, const char16_t*)
inline constexpr int32_t UI_tree_get_viewable_nodes_Op = 2308; // (const char*, const char*, int32_t* out, char*** out array)
inline constexpr int32_t UI_get_display_text_Op = 2309; // (const ui_point* (one or more), const ui_rect* (one or more), char16_t** out or null, char16_t** out or null)
inline constexpr int32_t UI_add_dialog_Op = 2310; // (const char*)
inline constexpr int32_t UI_remove_dialog_Op = 2311; // (const char*)
inline constexpr int32_t UI_cell_index_component_modify_Op = 2313; // (int32_t, int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_cell_index_component_inquire_Op = 2314; // (int32_t, int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_index_component_retrieve_Op = 2315; // (int32_t, int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_cell_index_component_do_operation_Op = 2316; // (int32_t, int32_t, operation id, its arguments...)
inline constexpr int32_t UI_cell_index_add_component_Op = 2317; // (int32_t, int32_t, const char*, int32_t class id, attribute/value pairs for the new component..., 0)
inline constexpr int32_t UI_cell_index_copy_component_Op = 2318; // (int32_t, int32_t, const char*, const char*, const char*)
inline constexpr int32_t UI_cell_index_delete_component_Op = 2319; // (int32_t, int32_t)
inline constexpr int32_t UI_get_anchor_cell_index_Op = 2320; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_anchor_cell_by_index_Op = 2321; // (int32_t, int32_t)
inline constexpr int32_t UI_get_focus_cell_index_Op = 2322; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_focus_cell_by_index_Op = 2323; // (int32_t, int32_t)
inline constexpr int32_t UI_get_last_entered_cell_index_Op = 2324; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_last_entered_cell_by_index_Op = 2325; // (int32_t, int32_t)
inline constexpr int32_t UI_get_drag_cell_index_Op = 2326; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_drag_cell_by_index_Op = 2327; // (int32_t, int32_t)
inline constexpr int32_t UI_get_drop_cell_index_Op = 2328; // (int32_t* out or null, int32_t* out or null)
inline constexpr int32_t UI_set_drop_cell_by_index_Op = 2329; // (int32_t, int32_t)
inline constexpr int32_t UI_grid_inquire_Op = 2330; // (const char*, int32_t, int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_insert_item_Op = 2331; // (const char*, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_item_by_index_Op = 2332; // (int32_t, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_row_Op = 2333; // (const char*, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_row_by_index_Op = 2334; // (int32_t, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_column_Op = 2335; // (const char*, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_column_by_index_Op = 2336; // (int32_t, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_group_Op = 2337; // (const char*, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_inquire_action_Op = 2338; // (int32_t, int32_t* out or null, UiActionFn** out or null, void** out or null, void** out or null)
inline constexpr int32_t UI_get_docked_parent_Op = 2339; // (char** out or null, char** out or null)
inline constexpr int32_t UI_delete_item_Op = 2341; // (const char*)
inline constexpr int32_t UI_delete_item_by_index_Op = 2342; // (int32_t)
inline constexpr int32_t UI_delete_row_Op = 2343; // (const char*)
inline constexpr int32_t UI_delete_row_by_index_Op = 2344; // (int32_t)
inline constexpr int32_t UI_delete_column_Op = 2345; // (const char*)
inline constexpr int32_t UI_delete_column_by_index_Op = 2346; // (int32_t)
inline constexpr int32_t UI_delete_group_Op = 2347; // (const char*)
inline constexpr int32_t UI_get_comp_screen_rect_Op = 2348; // (ui_rect* out)
inline constexpr int32_t UI_get_screen_rects_Op = 2349; // (int32_t* out or null, ui_rect** out array, ui_rect** out array)
inline constexpr int32_t UI_add_popup_menu_Op = 2351; // (const char*, int32_t class id, attribute/value pairs for the new component..., 0)
inline constexpr int32_t UI_delete_popup_menu_Op = 2352; // ()
inline constexpr int32_t UI_set_ime_position_Op = 2353; // (const ui_point* (one or more), const ui_rect* (one or more))
inline constexpr int32_t UI_is_resource_attr_Op = 2354; // (int32_t attribute id, int32_t* out flag or null)
inline constexpr int32_t UI_get_attrs_Op = 2355; // (int32_t* out or null, int32_t** out attribute id array)
inline constexpr int32_t UI_get_resource_attrs_Op = 2356; // (int32_t* out or null, int32_t** out attribute id array)
inline constexpr int32_t UI_get_appl_attrs_Op = 2357; // (int32_t* out or null, int32_t** out attribute id array)
inline constexpr int32_t UI_get_operations_Op = 2358; // (int32_t* out or null, int32_t** out operation id array)
inline constexpr int32_t UI_get_actions_Op = 2359; // (int32_t* out or null, int32_t** out action id array)
inline constexpr int32_t UI_is_operation_Op = 2360; // (int32_t operation id, int32_t* out flag or null)
inline constexpr int32_t UI_is_action_Op = 2361; // (int32_t action id, int32_t* out flag or null)
inline constexpr int32_t UI_get_attr_name_Op = 2362; // (int32_t attribute id, char** out or null)
inline constexpr int32_t UI_get_attr_type_Op = 2363; // (int32_t attribute id, int32_t* out or null)
inline constexpr int32_t UI_get_attr_size_Op = 2364; // (int32_t attribute id, int32_t* out or null)
inline constexpr int32_t UI_set_app_action_Op = 2365; // (UiActionFn*, void*, void*)
inline constexpr int32_t UI_get_attr_dependencies_Op = 2366; // (int32_t attribute id, int32_t* out or null, int32_t** out attribute id array)
inline constexpr int32_t UI_get_attr_owner_Op = 2367; // (int32_t attribute id, int32_t* out attribute id or null, int32_t* out flag or null)
inline constexpr int32_t UI_reparent_component_Op = 2368; // (const char*, attribute/value pairs for the new component..., 0)
inline constexpr int32_t UI_set_timer_action_Op = 2369; // (const char*, int32_t, UiTimerCallbackFn*, void*, void*)
inline constexpr int32_t UI_get_parent_classes_Op = 2370; // (int32_t* out or null, int32_t** out array)
inline constexpr int32_t UI_is_parent_class_Op = 2371; // (int32_t, int32_t* out flag or null)
inline constexpr int32_t UI_get_child_classes_Op = 2372; // (int32_t* out or null, int32_t** out array)
inline constexpr int32_t UI_is_child_class_Op = 2373; // (int32_t, int32_t* out flag or null)
inline constexpr int32_t UI_get_timer_trail_output_Op = 2374; // (const char*, int32_t* out flag or null)
inline constexpr int32_t UI_set_timer_trail_output_Op = 2375; // (const char*, int flag)
inline constexpr int32_t UI_get_drop_position_Op = 2376; // (ui_point* out)
inline constexpr int32_t UI_get_drop_origin_Op = 2377; // (ui_point* out)
inline constexpr int32_t UI_get_drop_corner_Op = 2378; // (int32_t* out or null)
inline constexpr int32_t UI_get_drop_key_Op = 2379; // (int32_t* out key code)
inline constexpr int32_t UI_get_attr_from_name_Op = 2380; // (const char*, int32_t* out attribute id or null)
inline constexpr int32_t UI_scale_point_to_screen_Op = 2381; // (const ui_point* (one or more))
inline constexpr int32_t UI_scale_size_to_screen_Op = 2382; // (const ui_size* (one or more))
inline constexpr int32_t UI_scale_rect_to_screen_Op = 2383; // (const ui_rect* (one or more))
inline constexpr int32_t UI_scale_point_from_screen_Op = 2384; // (const ui_point* (one or more))
inline constexpr int32_t UI_scale_size_from_screen_Op = 2385; // (const ui_size* (one or more))
inline constexpr int32_t UI_scale_rect_from_screen_Op = 2386; // (const ui_rect* (one or more))
inline constexpr int32_t UI_is_modify_attr_Op = 2391; // (int32_t attribute id, int32_t* out flag)
inline constexpr int32_t UI_is_inquire_attr_Op = 2392; // (int32_t attribute id, int32_t* out flag)
inline constexpr int32_t UI_get_operation_attrs_Op = 2393; // (int32_t operation id, int32_t* out or null, int32_t** out attribute id array)
inline constexpr int32_t UI_is_operation_attr_Op = 2394; // (int32_t operation id, int32_t attribute id, int32_t* out flag)
inline constexpr int32_t UI_get_attr_hint_Op = 2395; // (int32_t attribute id, int32_t* out or null)
inline constexpr int32_t UI_insert_integer_Op = 2396; // (int32_t, int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_integer_by_index_Op = 2397; // (int32_t, int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_integers_Op = 2398; // (int32_t, int32_t, const int32_t* array, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_integers_by_index_Op = 2399; // (int32_t, int32_t, const int32_t* array, attribute/value pairs..., 0)
inline constexpr int32_t UI_move_integers_Op = 2400; // (int32_t, int32_t, const int32_t* array)
inline constexpr int32_t UI_move_integers_by_index_Op = 2401; // (int32_t, int32_t, const int32_t* array)
inline constexpr int32_t UI_delete_integer_Op = 2402; // (int32_t)
inline constexpr int32_t UI_delete_integer_by_index_Op = 2403; // (int32_t)
inline constexpr int32_t UI_delete_integers_Op = 2404; // (int32_t, const int32_t* array)
inline constexpr int32_t UI_delete_integers_by_index_Op = 2405; // (int32_t, const int32_t* array)
inline constexpr int32_t UI_insert_double_Op = 2406; // (double, double, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_double_by_index_Op = 2407; // (int32_t, double, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_doubles_Op = 2408; // (double, int32_t, const double* array, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_doubles_by_index_Op = 2409; // (int32_t, int32_t, const double* array, attribute/value pairs..., 0)
inline constexpr int32_t UI_move_doubles_Op = 2410; // (double, int32_t, const double* array)
inline constexpr int32_t UI_move_doubles_by_index_Op = 2411; // (int32_t, int32_t, const double* array)
inline constexpr int32_t UI_delete_double_Op = 2412; // (double)
inline constexpr int32_t UI_delete_double_by_index_Op = 2413; // (int32_t)
inline constexpr int32_t UI_delete_doubles_Op = 2414; // (int32_t, const double* array)
inline constexpr int32_t UI_delete_doubles_by_index_Op = 2415; // (int32_t, const int32_t* array)
inline constexpr int32_t UI_insert_string_Op = 2416; // (const char*, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_string_by_index_Op = 2417; // (int32_t, const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_strings_Op = 2418; // (const char*, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_insert_strings_by_index_Op = 2419; // (int32_t, int32_t, const char** array, attribute/value pairs..., 0)
inline constexpr int32_t UI_move_strings_Op = 2420; // (const char*, int32_t, const char** array)
inline constexpr int32_t UI_move_strings_by_index_Op = 2421; // (int32_t, int32_t, const char** array)
inline constexpr int32_t UI_delete_string_Op = 2422; // (const char*)
inline constexpr int32_t UI_delete_string_by_index_Op = 2423; // (int32_t)
inline constexpr int32_t UI_delete_strings_Op = 2424; // (int32_t, const char** array)
inline constexpr int32_t UI_delete_strings_by_index_Op = 2425; // (int32_t, const int32_t* array)
inline constexpr int32_t UI_integer_modify_Op = 2426; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_integer_index_modify_Op = 2427; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_integer_inquire_Op = 2428; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_integer_index_inquire_Op = 2429; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_integer_retrieve_Op = 2430; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_integer_index_retrieve_Op = 2431; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_double_modify_Op = 2432; // (double, attribute/value pairs..., 0)
inline constexpr int32_t UI_double_index_modify_Op = 2433; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_double_inquire_Op = 2434; // (double, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_double_index_inquire_Op = 2435; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_double_retrieve_Op = 2436; // (double, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_double_index_retrieve_Op = 2437; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_string_modify_Op = 2438; // (const char*, attribute/value pairs..., 0)
inline constexpr int32_t UI_string_index_modify_Op = 2439; // (int32_t, attribute/value pairs..., 0)
inline constexpr int32_t UI_string_inquire_Op = 2440; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_string_index_inquire_Op = 2441; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_string_retrieve_Op = 2442; // (const char*, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_string_index_retrieve_Op = 2443; // (int32_t, attribute/address pairs for the answers..., 0)
inline constexpr int32_t UI_get_action_name_Op = 2444; // (int32_t action id, char** out or null)
inline constexpr int32_t UI_get_action_from_name_Op = 2445; // (const char*, int32_t* out action id or null)
inline constexpr int32_t UI_app_action_is_set_Op = 2446; // (UiActionFn*, void*, void*, int32_t* out or null)
inline constexpr int32_t UI_get_formatted_text_Op = 2447; // (const char16_t*, char16_t** out or null)
inline constexpr int32_t UI_get_symbol_text_Op = 2448; // (const char16_t*, char16_t** out or null)
