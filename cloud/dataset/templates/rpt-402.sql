 select * from V_RPT_YSK_DETAIL order by FINDEX,FDATE 
