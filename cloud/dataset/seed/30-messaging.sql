-- Document SMS templates and the marker rules of the document SMS texts and WeChat notices.
-- A template's text holds markers [#name#]; the rules of its document kind say where each value
-- comes from: a selected (and grouped) or summed column of the template's view, or a statement of
-- its own ([#TABLENAME#] is the view, [#GET_QIANKUAN_CSID#] the document's merchant; a statement
-- without that marker gets " where 1=1 and FInterID=<id> limit 1" appended).
INSERT INTO sms_diy_template (FItemID, FName, FBillType, FTableName, FCONTENT, FMemo, FDefault, FValid) VALUES
  (1, '发货通知', 103, 'V_STOCKBILL', '[#客户名称#]您好：您的发货单[#单据编号#]已于[#单据日期#]发出，共[#数量合计#]件，金额[#金额合计#]元，目前欠款[#客户欠款#]元。', '发货单', 1, 1),
  (2, '订货确认', 102, 'V_ORDERBILL', '[#客户名称#]您好：您的订货单[#单据编号#]已收到，共[#数量合计#]件，金额[#金额合计#]元，我们会尽快安排发货。', '订货单', 0, 1),
  (3, '进货确认', 112, 'V_STOCKBILL', '[#供应商名称#]您好：进货单[#单据编号#]已于[#单据日期#]收货，共[#数量合计#]件，金额[#金额合计#]元。', '进货单', 0, 1);

INSERT INTO sms_diy_fieldMAP (FItemID, FBillType, FMAPName, FIndex, FValid, FSelect, FSum, FGroup, FFieldName, FUSESQL) VALUES
  (1, 103, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (2, 103, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (3, 103, '客户名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (4, 103, '折后金额', 4, 1, 1, 0, 1, 'FTITLEZHEHOUAMOUNT', ''),
  (5, 103, '数量合计', 5, 1, 0, 1, 0, 'fqty', ''),
  (6, 103, '金额合计', 6, 1, 0, 1, 0, 'famount', ''),
  (7, 103, '客户欠款', 7, 1, 0, 0, 0, '', 'select IfNull(FCQIANKUAN,0) from picuslink where FItemID=[#GET_QIANKUAN_CSID#]'),
  (8, 103, '制单人', 8, 1, 0, 0, 0, '', 'select FZHIDAN from [#TABLENAME#]'),
  (11, 102, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (12, 102, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (13, 102, '客户名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (14, 102, '折后金额', 4, 1, 1, 0, 1, 'FTITLEZHEHOUAMOUNT', ''),
  (15, 102, '数量合计', 5, 1, 0, 1, 0, 'FQty', ''),
  (16, 102, '金额合计', 6, 1, 0, 1, 0, 'FAMOUNT', ''),
  (17, 102, '客户欠款', 7, 1, 0, 0, 0, '', 'select IfNull(FCQIANKUAN,0) from picuslink where FItemID=[#GET_QIANKUAN_CSID#]'),
  (18, 102, '制单人', 8, 1, 0, 0, 0, '', 'select FZHIDAN from [#TABLENAME#]'),
  (21, 112, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (22, 112, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (23, 112, '供应商名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (24, 112, '折后金额', 4, 1, 1, 0, 1, 'FTITLEZHEHOUAMOUNT', ''),
  (25, 112, '数量合计', 5, 1, 0, 1, 0, 'fqty', ''),
  (26, 112, '金额合计', 6, 1, 0, 1, 0, 'famount', ''),
  (27, 112, '应付欠款', 7, 1, 0, 0, 0, '', 'select IfNull(FSQIANKUAN,0) from picuslink where FItemID=[#GET_QIANKUAN_CSID#]'),
  (28, 112, '制单人', 8, 1, 0, 0, 0, '', 'select FZHIDAN from [#TABLENAME#]');

INSERT INTO WX_fieldMAP (FItemID, FBillType, FMAPName, FIndex, FValid, FSelect, FSum, FGroup, FFieldName, FUSESQL) VALUES
  (1, 103, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (2, 103, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (3, 103, '客户名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (4, 103, '折后金额', 4, 1, 1, 0, 1, 'FTITLEZHEHOUAMOUNT', ''),
  (5, 103, '单据状态', 5, 1, 1, 0, 1, 'FBillStatus', ''),
  (6, 103, '备注', 6, 1, 1, 0, 1, 'fmemo', ''),
  (7, 103, '数量合计', 7, 1, 0, 1, 0, 'fqty', ''),
  (8, 103, '金额合计', 8, 1, 0, 1, 0, 'famount', ''),
  (9, 103, '客户欠款', 9, 1, 0, 0, 0, '', 'select IfNull(FCQIANKUAN,0) from picuslink where FItemID=[#GET_QIANKUAN_CSID#]'),
  (10, 103, '制单人', 10, 1, 0, 0, 0, '', 'select FZHIDAN from [#TABLENAME#]'),
  (11, 102, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (12, 102, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (13, 102, '客户名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (14, 102, '折后金额', 4, 1, 1, 0, 1, 'FTITLEZHEHOUAMOUNT', ''),
  (15, 102, '单据状态', 5, 1, 1, 0, 1, 'FBillStatus', ''),
  (16, 102, '数量合计', 6, 1, 0, 1, 0, 'FQty', ''),
  (17, 102, '金额合计', 7, 1, 0, 1, 0, 'FAMOUNT', ''),
  (18, 102, '制单人', 8, 1, 0, 0, 0, '', 'select FZHIDAN from [#TABLENAME#]'),
  (21, 104, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (22, 104, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (23, 104, '客户名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (24, 104, '收款金额', 4, 1, 1, 0, 1, 'FAmount', ''),
  (25, 104, '收款账户', 5, 1, 1, 0, 1, 'FAccount', ''),
  (26, 104, '客户欠款', 6, 1, 0, 0, 0, '', 'select IfNull(FCQIANKUAN,0) from picuslink where FItemID=[#GET_QIANKUAN_CSID#]'),
  (31, 112, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (32, 112, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (33, 112, '供应商名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (34, 112, '折后金额', 4, 1, 1, 0, 1, 'FTITLEZHEHOUAMOUNT', ''),
  (35, 112, '单据状态', 5, 1, 1, 0, 1, 'FBillStatus', ''),
  (36, 112, '数量合计', 6, 1, 0, 1, 0, 'fqty', ''),
  (37, 112, '金额合计', 7, 1, 0, 1, 0, 'famount', ''),
  (38, 112, '应付欠款', 8, 1, 0, 0, 0, '', 'select IfNull(FSQIANKUAN,0) from picuslink where FItemID=[#GET_QIANKUAN_CSID#]'),
  (41, 113, '单据编号', 1, 1, 1, 0, 1, 'FBillNo', ''),
  (42, 113, '单据日期', 2, 1, 1, 0, 1, 'FDate', ''),
  (43, 113, '供应商名称', 3, 1, 1, 0, 1, 'FCSName', ''),
  (44, 113, '付款金额', 4, 1, 1, 0, 1, 'FAmount', ''),
  (45, 113, '付款账户', 5, 1, 1, 0, 1, 'FAccount', ''),
  (46, 113, '应付欠款', 6, 1, 0, 0, 0, '', 'select IfNull(FSQIANKUAN,0) from picuslink where FItemID=[#GET_QIANKUAN_CSID#]');

-- A sample WeChat template message (the shop enters its own WeChat template id before binding it).
INSERT INTO wx_template_list (FItemID, FName, FTEMPLATEID, FURL, FTableName, FYUANXING, FContent, FMemo, FValid) VALUES
  (1, '发货通知(示例)', '请填写微信模板ID', '', 'V_STOCKBILL',
   '{{first.DATA}} 单号：{{keyword1.DATA}} 客户：{{keyword2.DATA}} 金额：{{keyword3.DATA}} 日期：{{keyword4.DATA}} {{remark.DATA}}',
   '{"touser":"[#OPENID#]","template_id":"[#TEMPLATEID#]","url":"[#URL#]","data":{"first":{"value":"您有一张新的发货单","color":"#173177"},"keyword1":{"value":"[#单据编号#]","color":"#173177"},"keyword2":{"value":"[#客户名称#]","color":"#173177"},"keyword3":{"value":"[#金额合计#]元","color":"#173177"},"keyword4":{"value":"[#单据日期#]","color":"#173177"},"remark":{"value":"制单人：[#制单人#]","color":"#173177"}}}',
   '示例模板', 1);
