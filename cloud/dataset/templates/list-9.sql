-- The open and delivered quantities of audited orders; the state column is named FSTATE for the
-- template.
 select SUM(FQTY),SUM(FAMOUNT-FZHEKOUAMOUNT),SUM(FOUTQTY),SUM(FQTY-FOUTQTY), case FCLOSED when 1 then "已完成" else "未完成" end as FSTATE, FInterID,FBILLNO,FDATE,FBILLSTATUS,FCSBIANMA,FCSNAME,FCLOSED,  NULL as FCHECK from V_ORDERBILL  where 1=1  and FBillStatus='已审核' GROUP BY FInterID,FBILLNO,FDATE,FBILLSTATUS,FCSBIANMA,FCSNAME,FCLOSED,FCHECK ORDER BY FDATE DESC  limit 100 
